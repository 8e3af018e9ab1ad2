// A container program for the embedding tests: a real window of its own,
// with a document window inside it, that creates the viewer's document class
// through the class registry and activates it in place there.
//
//   embed_container <page file> <active.png> <after.png>
//
// Prints one line per step ("created 0x0", "added 1", ...) and grabs its
// window while the document is active and after it was deactivated.
#include "platform/com.h"
#include "platform/guid.h"
#include "platform/utf16.h"
#include "platform/variant.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr plat::CLSID kViewerDocument = plat::guidLiteral("{7E34F620-26F9-101B-818D-04021C009402}");

void settle(int ms)
{
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A member called by name; its result as a number (a boolean as 1 or 0).
long callByName(plat::IDispatch* object, const char16_t* name, std::vector<plat::Variant>& args, plat::WORD kind)
{
    plat::DISPID id = plat::DISPID_UNKNOWN;
    plat::LPOLESTR names[] = {const_cast<plat::LPOLESTR>(name)};
    if (FAILED(object->GetIDsOfNames(plat::GUID_NULL, names, 1, 0, &id)))
        return -1;
    std::vector<plat::VARIANT> reversed;
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        reversed.push_back(*it);
    plat::DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr,
                            static_cast<plat::UINT>(reversed.size()), 0};
    plat::Variant result;
    if (FAILED(object->Invoke(id, plat::GUID_NULL, 0, kind, &params, &result, nullptr, nullptr)))
        return -1;
    if (result.vt == plat::VT_BOOL)
        return result.boolVal ? 1 : 0;
    return result.vt == plat::VT_I4 ? result.lVal : -1;
}

plat::Variant number(long v)
{
    plat::Variant out;
    out.vt = plat::VT_I4;
    out.lVal = v;
    return out;
}

bool grab(const QWidget& window, const char* path)
{
    return QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage().save(QString::fromUtf8(path));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    QApplication app(argc, argv);
    QWidget container;
    container.setStyleSheet(QStringLiteral("background: #2060a0"));
    container.setGeometry(40, 40, 720, 420);
    QWidget document(&container);
    document.setAttribute(Qt::WA_NativeWindow);
    document.setStyleSheet(QStringLiteral("background: white"));
    document.setGeometry(0, 64, 720, 356);
    container.show();
    settle(300);

    plat::IDispatch* viewer = nullptr;
    const plat::HRESULT hr = plat::CoCreateInstance(kViewerDocument, nullptr, plat::CLSCTX_LOCAL_SERVER,
                                                    plat::IID_IDispatch, reinterpret_cast<void**>(&viewer));
    std::printf("created 0x%x\n", static_cast<unsigned>(hr));
    if (FAILED(hr))
        return 3;
    std::vector<plat::Variant> path(1);
    path[0].vt = plat::VT_BSTR;
    path[0].bstrVal = plat::bstrFromUtf8(argv[1]);
    std::printf("added %ld\n", callByName(viewer, u"AddFile", path, plat::DISPATCH_METHOD));
    std::vector<plat::Variant> none;
    std::printf("pages %ld\n", callByName(viewer, u"PageCount", none, plat::DISPATCH_PROPERTYGET));
    std::vector<plat::Variant> place;
    for (long v : {static_cast<long>(container.winId()), static_cast<long>(document.winId()), 30L, 20L, 430L, 320L})
        place.push_back(number(v));
    std::printf("active %ld\n", callByName(viewer, u"ActivateInPlace", place, plat::DISPATCH_METHOD));
    settle(2500);
    std::printf("grabbed %d\n", grab(container, argv[2]) ? 1 : 0);
    callByName(viewer, u"Deactivate", none, plat::DISPATCH_METHOD);
    std::printf("still active %ld\n", callByName(viewer, u"InPlaceActive", none, plat::DISPATCH_PROPERTYGET));
    settle(1000);
    std::printf("grabbed %d\n", grab(container, argv[3]) ? 1 : 0);
    viewer->Release();
    std::fflush(stdout);
    return 0;
}
