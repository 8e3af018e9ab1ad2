// server/repository/velcor/velcor.h — the groupware server and document
// library stand-in as a module: its two in-process classes, reached through
// IDispatch by name.
//
//     {FC3D2B50-23E7-11D1-9D83-00A024EC6EF3}  the document library's interface
//         SetHttpLogin(user, password), GetLibrary("http://<server>/veldoc/<system>Lib.znq")
//     {51414E3B-524B-11D3-A495-00104BF94A28}  the groupware client bridge
//         getSession(server, user, password), getSessionKestoException(), newVector(), ...
//
// A server is the folder <data home>/repositories/<server>/; users log in
// with a name and web password of its address book.
#pragma once

#include "platform/guid.h"

namespace velcor {

inline constexpr plat::CLSID CLSID_VelcorDocLibrary = plat::guidLiteral("{FC3D2B50-23E7-11D1-9D83-00A024EC6EF3}");
inline constexpr plat::IID IID_VelcorDocLibrary = plat::guidLiteral("{FC3D2B4F-23E7-11D1-9D83-00A024EC6EF3}");
inline constexpr plat::CLSID CLSID_VelcorBridge = plat::guidLiteral("{51414E3B-524B-11D3-A495-00104BF94A28}");
inline constexpr plat::IID IID_VelcorBridge = plat::guidLiteral("{51414E3C-524B-11D3-A495-00104BF94A28}");

}  // namespace velcor
