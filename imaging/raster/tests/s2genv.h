// imaging/raster/tests/s2genv.h — a test's value of the scale-to-gray
// switch, with the renderer's loader started afresh on both ends.
#pragma once

#include "imaging/raster/s2gbuf.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace vexa::test {

class ScaleToGrayEnvironment {
public:
    explicit ScaleToGrayEnvironment(const char* value)
    {
        if (const char* old = std::getenv(kName))
            old_ = old;
        if (value)
            setenv(kName, value, 1);
        else
            unsetenv(kName);
        ScaleToGray::forget();
    }
    ~ScaleToGrayEnvironment()
    {
        if (old_)
            setenv(kName, old_->c_str(), 1);
        else
            unsetenv(kName);
        ScaleToGray::forget();
    }
    ScaleToGrayEnvironment(const ScaleToGrayEnvironment&) = delete;
    ScaleToGrayEnvironment& operator=(const ScaleToGrayEnvironment&) = delete;

private:
    static constexpr const char* kName = "VEXA_USEPIXEL_SCALETOGRAY";
    std::optional<std::string> old_;
};

} // namespace vexa::test
