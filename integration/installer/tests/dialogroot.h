// integration/installer/tests/dialogroot.h — a small target root for the
// installer's dialog: the CAD program and the groupware client found with
// the suite's files for both, the CAD editor found without its file.
#pragma once

#include "integration/installer/installer.h"

#include "platform/association.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "tests/support/testing.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace installertest {

namespace fs = std::filesystem;

// The root, and the registry store naming the programs in it.
struct DialogRoot {
    DialogRoot()
    {
        root = fs::canonical(qantest::freshFolder("dialog-root"));
        layout = *integ::layoutFor(root.string(), plat::moduleFolder());
        fs::create_directories(layout.suite);
        for (const char* file : {"QanAc2K.arx", "QanKestoI.dll"})
            std::ofstream(fs::path(layout.suite) / file) << "x";
        for (const char* folder : {"apps/acad", "apps/ustn/config/appl", "apps/kesto"})
            fs::create_directories(root / folder);
        std::ofstream(root / "apps/kesto/kesto.ini") << "[Kesto]\r\nAddInMenus=\r\n";
        plat::regWriteText(plat::HKEY_CLASSES_ROOT, "AutoCAD.Application\\CLSID", nullptr,
                           "{0D0A0005-0000-0000-0000-000000000001}");
        plat::regWriteText(plat::HKEY_CLASSES_ROOT, "CLSID\\{0D0A0005-0000-0000-0000-000000000001}\\LocalServer32",
                           nullptr, "/apps/acad/acad.exe");
        plat::regWriteText(plat::HKEY_CLASSES_ROOT, "MicroStation.Application\\CLSID", nullptr,
                           "{0D0A0005-0000-0000-0000-000000000002}");
        plat::regWriteText(plat::HKEY_CLASSES_ROOT, "CLSID\\{0D0A0005-0000-0000-0000-000000000002}\\LocalServer32",
                           nullptr, "/apps/ustn/ustation.exe");
        plat::regWriteText(plat::HKEY_LOCAL_MACHINE, (std::string(plat::kAppPathsKey) + "\\KESTO.EXE").c_str(), nullptr,
                           "/apps/kesto/kesto.exe");
    }
    ~DialogRoot()
    {
        for (const char* key : {"AutoCAD.Application", "MicroStation.Application"})
            plat::regDeleteTree(plat::HKEY_CLASSES_ROOT, key);
        plat::regDeleteTree(plat::HKEY_LOCAL_MACHINE, (std::string(plat::kAppPathsKey) + "\\KESTO.EXE").c_str());
    }
    fs::path root;
    integ::Layout layout;
};

} // namespace installertest
