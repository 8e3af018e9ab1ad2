// platform/soap/tests/interop_test.cpp — clients no one here wrote: Python's
// zeep calls the toy service through the listener, and gSOAP's wsdl2h reads
// the WSDL files of the suite's services.
#include "platform/soap/soap.h"
#include "platform/soap/tests/toy_service.h"

#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using namespace plat::soap;
namespace fs = std::filesystem;

// Debian's interpreter, where Debian's zeep is installed.
std::string python()
{
    // Without that file the bare name is left for the shell to look up on PATH.
    return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

bool have(const char* command)
{
    // The shell's exit status is 0 only when it finds the command. The name goes in unquoted, so
    // pass a plain program name.
    return std::system((std::string("command -v ") + command + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(SoapInterop, ZeepCallsAServiceThroughTheListener)
{
    // Asks the same interpreter that later runs the script, so a zeep installed for another Python
    // does not count.
    if (std::system((python() + " -c 'import zeep' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "python3-zeep is not installed";
    qantest::registerComServer("QanSoapToyService");
    SoapListener listener(SoapListenerOptions{});
    SoapServiceRegistration toy;
    toy.name = "Toy";
    toy.wsdlFile = std::string(QAN_SOAP_TEST_DATA) + "/Toy.wsdl";
    toy.port = "ToySoapPort";
    toy.serviceClass = soaptest::CLSID_ToyService;
    ASSERT_EQ(listener.addService(toy), S_OK);
    ASSERT_EQ(listener.start(), S_OK);

    const fs::path script = qantest::freshFolder() / "call.py";
    // A failed assert or an uncaught exception ends Python with a non-zero status, which is all
    // the test sees. The doubled backslashes leave \x01 for Python to read. Exchange must reverse
    // the bytes, add one to 41 and append "!" to the text. The Code given to Fail is 0x80004005
    // (E_FAIL) as a signed 32-bit number; if no fault comes, sys.exit raises SystemExit, which the
    // except clause does not catch.
    std::ofstream(script) << "import sys, zeep\n"
                             "client = zeep.Client(sys.argv[1])\n"
                             "answer = client.service.Exchange(Bytes=b'\\x01\\x02\\x03', Number=41, Text='hi')\n"
                             "assert answer['Bytes'] == b'\\x03\\x02\\x01', answer\n"
                             "assert answer['Number'] == 42, answer\n"
                             "assert answer['Echoed'] == 'hi!', answer\n"
                             "assert client.service.IsPositive(Value=5) is True\n"
                             "assert client.service.IsPositive(Value=-5) is False\n"
                             "try:\n"
                             "    client.service.Fail(Code=-2147467259)\n"
                             "    sys.exit('no fault')\n"
                             "except zeep.exceptions.Fault:\n"
                             "    pass\n";
    // The quotes keep the shell from taking the "?" in the URL as a wildcard.
    const std::string command = python() + " '" + script.string() + "' '" + listener.baseUrl() + "/Toy?wsdl'";
    // Blocks until the script ends, so the listener, a local here, outlives its calls.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(SoapInterop, Wsdl2hReadsTheServiceDescriptions)
{
    if (!have("wsdl2h"))
        GTEST_SKIP() << "gSOAP's wsdl2h is not installed";
    const fs::path out = qantest::freshFolder();
    for (const char* wsdl : {"QANLibrary.wsdl", "QANCache.wsdl"}) {
        const std::string command = "wsdl2h -o '" + (out / (std::string(wsdl) + ".h")).string() + "' '" +
                                    QAN_SOURCE_DIR + "/resources/soap/" + wsdl + "' >/dev/null 2>&1";
        // The tool's own output is discarded, so a failure shows only the WSDL's name.
        EXPECT_EQ(std::system(command.c_str()), 0) << wsdl;
        EXPECT_TRUE(fs::exists(out / (std::string(wsdl) + ".h"))) << wsdl;
    }
}

} // namespace
