#include "library/tests/login/login_fixture.h"

namespace {

using namespace logintest;

class Login : public LoginFixture {};

TEST_F(Login, Placeholder) { Library lib(vyxLibTypeHoldfastMgr, "secret"); }

} // namespace
