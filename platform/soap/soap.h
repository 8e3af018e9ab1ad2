// platform/soap/soap.h — the suite's SOAP toolkit (QanPlatformSoap): SOAP 1.1
// over HTTP or HTTPS, messages in the rpc/literal style, attachments as MIME
// parts of a multipart/related message.
//
// What it offers, in short:
//
// * The SOAP client object (CLSID_SoapClient, ISoapClient): initialised from a
//   WSDL file (service, port and namespace), it knows the port's operations and
//   calls them by name through IDispatch:
//
//       ISoapClient* client = ...;       // CoCreateInstance(CLSID_SoapClient, ..., IID_ISoapClient)
//       client->Init(url, wsml, service, port, namespaceUri);   // five VARIANTs, texts
//       client->put_ConnectorProperty(L"Timeout", Variant::ofI4(120000));
//       DISPID id; client->GetIDsOfNames(GUID_NULL, &name, 1, 0x400, &id);
//       DISPPARAMS params{args, nullptr, count, 0};               // last argument first
//       HRESULT hr = client->Invoke(id, GUID_NULL, 0x400, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
//
//   Positional arguments follow the operation's parameterOrder in the WSDL. An
//   argument passed by reference (VT_BYREF | type, or VT_BYREF | VT_VARIANT)
//   receives the part of the answer with its name; a part of the answer that is
//   not in parameterOrder is the call's result value. Each call is one HTTP
//   POST. When the calling thread has a waiter (platform/callwait.h) the
//   exchange runs on a helper thread while the caller's thread asks the
//   waiter, which may abandon the call. The call's HRESULT is the service's
//   own (carried in the SOAP fault's detail), or one of the transport results
//   below.
//
//   Part types and the VARIANTs they take and give:
//     xsd:base64Binary     byte array (VT_ARRAY | VT_UI1); a missing or non-array
//                          value goes as an empty element and comes back as a
//                          byte array without array
//     xsd:string           VT_BSTR (other values are converted)
//     xsd:int              VT_I4 (converted)
//     xsd:boolean          VT_BOOL
//     tns:AttachmentList   in: a sent-attachments collection (VT_UNKNOWN or
//                          VT_DISPATCH); out: a received-attachments collection
//                          (VT_UNKNOWN) — only the collection's type name
//                          matters, any namespace prefix
//
//   Connector properties: "RequestHTTPHeader" (header lines "Name: value",
//   CRLF-separated; a header with an empty value is not sent), "ProxyServer"
//   ("<CURRENT_USER>" or empty: no proxy; else "host:port"), "Timeout"
//   (milliseconds for connecting, sending and receiving; 0 or less: 30000),
//   "ConnectTimeout" (milliseconds for connecting alone, at most "Timeout";
//   0 or less: "Timeout"), "CACertificateFile" (PEM file of the authorities an HTTPS server's
//   certificate is checked against, in place of the system's store). Property
//   values are never written to a log or put into a URL. "Abandon" (VT_I4):
//   when a call that waits with its thread's waiter (platform/callwait.h)
//   may be abandoned: 2 any time (the default), 1 only while its request is
//   being sent (a server acts on a request it has whole), 0 never. Read only, of the
//   last call: "RequestBytes" (VT_UI8, the size of its request) and
//   "RequestLimit" (VT_UI8, the most a request may hold as the server named
//   it when it refused the request as too large; 0 when it named none).
//
// * Attachments: a sent-attachments collection (CLSID_SoapSentAttachments)
//   takes byte-array attachments (CLSID_SoapByteArrayAttachment) and file
//   attachments (CLSID_SoapFileAttachment) in order; the receiving side sees
//   them in the same order as an ISoapReceivedAttachments collection of
//   ISoapReceivedAttachment items. A file attachment marked delete-after-sending
//   is removed once the message holding it has been sent. Files travel a block
//   at a time: a file attachment is tried and sized when its message is made
//   and read as the message is sent, one file open at a time, and a large
//   message received (a request above memoryBodyBytes at the listener, an
//   answer above 1 MiB at the client) is kept in a file that its received
//   attachments are read from; neither side holds a file whole.
//
// * The listener (SoapListener, a C++ object a program hosts): serves the
//   registered services on an address and port, over HTTPS when given a
//   certificate. For every request it creates the service class by its
//   registration (CoCreateInstance), finds the operation by name through the
//   object's IDispatch and calls it: in-parameters by value (byte arrays as
//   VT_ARRAY | VT_UI1, texts as VT_BSTR, numbers as VT_I4, request attachments
//   as a received-attachments collection in VT_UNKNOWN), in/out and out
//   parameters as VT_BYREF | VT_VARIANT; a sent-attachments collection that the
//   method leaves in an out parameter goes back with the answer. A method that
//   fails answers a SOAP fault carrying its HRESULT.
//
//   A service class is an ordinary COM class with a dual interface whose
//   dispatch table (platform/dispatch.h) names the WSDL's operations. Its
//   methods take, per part (the binders convert):
//       in  xsd:base64Binary    VARIANT* (or VARIANT): VT_ARRAY | VT_UI1, parray null for xsi:nil
//       in  xsd:string / int    BSTR / LONG
//       in  AttachmentList      ISoapReceivedAttachments*
//       in/out or out           VARIANT* for byte arrays and attachment lists (leave a sent
//                               collection there as VT_UNKNOWN), LONG* for numbers, BSTR* for texts
//       result part             the method's [retval] parameter (MemberOptions{.result = true})
//   The listener's threads are COM-initialised; the object is created,
//   called once and released for every request.
//
//       SoapListenerOptions options;                 // 127.0.0.1, a free port
//       SoapListener listener(options);
//       listener.addService(registration);       // SoapServiceRegistration, below
//       listener.start();  ...  listener.stop();
//
// The module also serves its classes through the COM stand-in; DllRegisterServer
// writes their registrations.
#pragma once

#include "platform/dispatch.h"
#include "platform/export.h"
#include "platform/guid.h"
#include "platform/types.h"
#include "platform/unknown.h"
#include "platform/variant.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace plat::soap {

// ---- class and interface ids ------------------------------------------------

inline constexpr CLSID CLSID_SoapClient = guidLiteral("{7F017F97-9257-11D5-87EA-00B0D0BE6479}");
inline constexpr IID IID_ISoapClient = guidLiteral("{7F017F92-9257-11D5-87EA-00B0D0BE6479}");
inline constexpr CLSID CLSID_SoapSentAttachments = guidLiteral("{CE071800-E681-4ADF-9422-A3D0BD0D51CB}");
inline constexpr IID IID_ISoapSentAttachments = guidLiteral("{95A098C0-EB61-4895-91C7-78873251322E}");
inline constexpr CLSID CLSID_SoapByteArrayAttachment = guidLiteral("{565FBBE9-8563-4302-BE8A-7C6A64FB0A85}");
inline constexpr IID IID_ISoapByteArrayAttachment = guidLiteral("{52088645-8E96-4C18-8621-B46611635303}");
inline constexpr CLSID CLSID_SoapFileAttachment = guidLiteral("{90A299F3-26C6-457D-A514-404335109EDD}");
inline constexpr IID IID_ISoapFileAttachment = guidLiteral("{D6DEA9EB-28EA-45C7-A46A-72D26668C1EA}");
inline constexpr IID IID_ISoapReceivedAttachments = guidLiteral("{176B81CD-4F22-4CA0-9F54-9FE5935A595B}");
inline constexpr IID IID_ISoapReceivedAttachment = guidLiteral("{4A3667A8-7C7D-4C67-8C24-2AD49DA215A6}");

// ---- results of the toolkit itself --------------------------------------------

// The server did not answer within the time-out (ERROR_TIMEOUT).
inline constexpr HRESULT SOAP_E_TIMEOUT = hresult(0x800705B4);
// No connection to the server (ERROR_CONNECTION_REFUSED).
inline constexpr HRESULT SOAP_E_CONNECT = hresult(0x800704C9);
// The answer is no well-formed SOAP message of the operation, or an HTTP error
// without a fault (ERROR_BAD_NET_RESP).
inline constexpr HRESULT SOAP_E_BADRESPONSE = hresult(0x8007003A);
// The WSDL cannot be read, or names no such service, port or operation
// (ERROR_INVALID_DATA).
inline constexpr HRESULT SOAP_E_BADWSDL = hresult(0x8007000D);
// The server refused the request as larger than it takes (HTTP 413),
// before reading it whole: ERROR_FILE_TOO_LARGE. The connector property
// "RequestLimit" then holds the most it takes, when it said so.
inline constexpr HRESULT SOAP_E_TOOLARGE = hresult(0x800700DF);
// The caller abandoned the call while it waited (its thread's waiter,
// platform/callwait.h, answered false): ERROR_CANCELLED.
inline constexpr HRESULT SOAP_E_CANCELLED = hresult(0x800704C7);
// A call on an object that is still waiting for the answer of another
// (made while its thread pumped messages): ERROR_BUSY.
inline constexpr HRESULT SOAP_E_BUSY = hresult(0x800700AA);
// A call before Init succeeded.
inline constexpr HRESULT SOAP_E_NOTINITIALIZED = hresult(0x8007139F);   // ERROR_INVALID_STATE

// ---- interfaces -----------------------------------------------------------------

// The client. Its IDispatch knows the operations of the port (ids from 1, by
// name ignoring case); Init and the properties are reached through the vtable.
struct QAN_EXPORT ISoapClient : IDispatch {
    // wsdl: URL (http, https, file) or path of the WSDL file; wsml: ignored
    // (empty); service, port: names in the WSDL; namespaceUri: the namespace
    // of the operations' elements, which must be the one the WSDL's binding
    // names. A URL carrying user name or password is refused (E_INVALIDARG).
    // Each Init starts afresh; on failure the object is not initialised.
    virtual HRESULT Init(VARIANT wsdl, VARIANT wsml, VARIANT service, VARIANT port, VARIANT namespaceUri) = 0;
    virtual HRESULT put_ConnectorProperty(BSTR name, VARIANT value) = 0;
    virtual HRESULT get_ConnectorProperty(BSTR name, VARIANT* value) = 0;

protected:
    ~ISoapClient() = default;
};

// Attachments to send, in order.
struct QAN_EXPORT ISoapSentAttachments : IUnknown {
    // Appends a byte-array or file attachment (E_INVALIDARG for anything else).
    virtual HRESULT Add(IUnknown* attachment) = 0;
    virtual HRESULT get_Count(LONG* count) = 0;
    // The attachment at the 0-based index (E_INVALIDARG outside the list).
    virtual HRESULT get_Item(LONG index, IUnknown** attachment) = 0;

protected:
    ~ISoapSentAttachments() = default;
};

struct QAN_EXPORT ISoapByteArrayAttachment : IUnknown {
    // A byte array (by value or by reference); anything else E_INVALIDARG.
    virtual HRESULT put_Contents(VARIANT bytes) = 0;
    virtual HRESULT get_Contents(VARIANT* bytes) = 0;

protected:
    ~ISoapByteArrayAttachment() = default;
};

struct QAN_EXPORT ISoapFileAttachment : IUnknown {
    // The full path of the file to send; it is read when the message is sent.
    virtual HRESULT put_FileName(BSTR path) = 0;
    virtual HRESULT get_FileName(BSTR* path) = 0;
    // VARIANT_TRUE: the file is removed once the message has been sent.
    virtual HRESULT put_DeleteAfterSending(VARIANT_BOOL remove) = 0;
    virtual HRESULT get_DeleteAfterSending(VARIANT_BOOL* remove) = 0;

protected:
    ~ISoapFileAttachment() = default;
};

// One attachment of a received message.
struct QAN_EXPORT ISoapReceivedAttachment : IUnknown {
    // A new byte array (VT_ARRAY | VT_UI1) holding the attachment's bytes.
    virtual HRESULT get_Contents(VARIANT* bytes) = 0;
    // Writes the bytes to the file; an existing file only with overwrite
    // (else HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)).
    virtual HRESULT SaveToFile(BSTR path, VARIANT_BOOL overwrite) = 0;
    // The number of bytes, without reading them.
    virtual HRESULT get_Size(ULONGLONG* bytes) = 0;
    // As SaveToFile, for a file that is kept (and synced) once saved: the
    // disk is set to writing its bytes as they are copied, so that the sync
    // finds most of them written.
    virtual HRESULT SaveToKeptFile(BSTR path, VARIANT_BOOL overwrite) = 0;

protected:
    ~ISoapReceivedAttachment() = default;
};

struct QAN_EXPORT ISoapReceivedAttachments : IUnknown {
    virtual HRESULT get_Count(LONG* count) = 0;
    // index: a number VARIANT (VT_I4 and others converted), 0-based;
    // E_INVALIDARG outside the collection.
    virtual HRESULT get_Item(VARIANT index, ISoapReceivedAttachment** item) = 0;

protected:
    ~ISoapReceivedAttachments() = default;
};

// ---- making objects without the registry --------------------------------------

// New objects of this module, asked for iid (as CoCreateInstance would).
QAN_EXPORT HRESULT createSoapClient(REFIID iid, void** object) noexcept;
QAN_EXPORT HRESULT createSentAttachments(REFIID iid, void** object) noexcept;
QAN_EXPORT HRESULT createByteArrayAttachment(REFIID iid, void** object) noexcept;
QAN_EXPORT HRESULT createFileAttachment(REFIID iid, void** object) noexcept;
// A received collection holding copies of the byte strings, in order.
QAN_EXPORT HRESULT createReceivedAttachments(const std::vector<std::string>& contents,
                                             ISoapReceivedAttachments** collection) noexcept;

// ---- the listener -------------------------------------------------------------------

// What a service may make of one request, unless the listener is told otherwise.
inline constexpr std::size_t kDefaultRequestMemoryBytes = std::size_t{128} << 20;

struct SoapListenerOptions {
    std::string address = "127.0.0.1";   // address to bind; loopback unless told otherwise
    int port = 0;                        // 0: a free port, see SoapListener::port()
    std::string certificateFile;         // PEM certificate (chain): HTTPS when given
    std::string privateKeyFile;          // PEM key of the certificate
    // Plain HTTP from hosts other than this one is refused (403) unless set.
    // HTTPS is served to every host.
    bool allowPlainHttpFromOtherHosts = false;
    std::size_t maxRequestBytes = 256u << 20;   // larger requests are refused (413)
    // Requests served at once; 0: from the machine, four per core (8 to 64),
    // as most of a request's time is spent waiting on the repository's disk.
    int threads = 0;
    // What one client can hold. Requests are read and answers written by one
    // thread that waits on every connection; a worker (of threads) runs a
    // request only once it has arrived whole.
    // Open connections; more are answered 503 (HTTPS: closed), unless one
    // holds its place without a request running: the oldest on its first
    // request, silent or sending, else the kept connection that has waited
    // longest for its next request, is closed to make room.
    std::size_t maxConnections = 256;
    int headerTimeoutMs = 10000;         // the head of a request must arrive within this (else 408)
    int bodyTimeoutMs = 30000;           // a body, or an answer being sent, may pause at most this long
    // ... and, once a body time-out has passed since its first byte, must have
    // come at this many bytes a second on average (else 408); 0: any rate.
    std::size_t minBodyBytesPerSecond = 1024;
    int idleTimeoutMs = 5000;            // a kept connection without a new request is closed after this
    // Larger bodies are kept in a file in a working folder of the request
    // (platform/workfolder.h), removed once it is answered.
    std::size_t memoryBodyBytes = 1u << 20;
    std::string workingFolderRoot;       // where those folders are made; empty: workingFolderRoot()
    std::size_t maxEnvelopeBytes = 32u << 20;   // the XML of a request kept in a file
    std::size_t openCallBytes = 64u << 10;      // most a call of an open operation (below) may send
    // What a service may make of one request's records and lists as it
    // reads them (requestMemoryBytes below); a request that needs more is
    // refused unserved.
    std::size_t requestMemoryBytes = kDefaultRequestMemoryBytes;
    // Told, in one line each, of the connections a limit above ended (each
    // kind at most eight times a second, then the last held back with their
    // number); empty: nobody is told.
    std::function<void(const std::string&)> note;
};

// One service: served at "/<name>" (POST), its WSDL at "/<name>.wsdl" and
// "/<name>?wsdl" (GET) with the address rewritten to the listener's own.
struct SoapServiceRegistration {
    std::string name;            // "QANLibrary"
    std::string wsdlFile;        // the WSDL the service is described by
    std::string port;            // the port of the WSDL's service element named name
    CLSID serviceClass{};        // created per request (CoCreateInstance, in-process)
    // Operations whose method takes its parameters in another order than the
    // WSDL's parameterOrder: operation name -> part names in the method's order.
    std::map<std::string, std::vector<std::string>> methodOrder;
    // Operations called before a login ("Login", "GetVersion"): their
    // requests are small, so one that would send more than openCallBytes is
    // refused (413), before its body is read when its SOAPAction names it.
    std::vector<std::string> openOperations;
};

// A header of the HTTP request whose service method runs on the calling
// thread ("" outside a service call, or when the request has none). A service
// reads the credentials its callers send this way.
QAN_EXPORT std::string requestHeader(const char* name);

// Whether the sender of the request served on the calling thread is this
// server's own user on this machine: its address is loopback and its socket
// is of this process's user. A request that names the server's files or
// folders is served only then. Outside a service call the caller is this
// process, and so its user.
QAN_EXPORT bool requestFromServerUser();

// The sender's address and port as "address:port" ("" outside a service
// call), for the server's log.
QAN_EXPORT std::string requestPeer();

// The bytes that the service may make of the request served on the calling
// thread as it reads its records and lists (the listener's
// requestMemoryBytes; kDefaultRequestMemoryBytes outside a service call). A
// method that finds a request needs more fails with words for its caller
// (plat::reportError): a failed call's fault carries the words its method
// left as the thread's error, else "The call failed".
QAN_EXPORT std::size_t requestMemoryBytes();

class QAN_EXPORT SoapListener {
public:
    explicit SoapListener(SoapListenerOptions options);
    ~SoapListener();   // stops
    SoapListener(const SoapListener&) = delete;
    SoapListener& operator=(const SoapListener&) = delete;

    // Reads the WSDL; SOAP_E_BADWSDL when it has no such service and port.
    // Services are added before start.
    HRESULT addService(const SoapServiceRegistration& service);
    // Binds and starts serving on threads of its own; returns once bound.
    // E_FAIL when the address cannot be bound or the certificate not loaded.
    HRESULT start();
    // Stops serving and waits for the requests in progress.
    void stop();
    // The port bound (after start).
    int port() const;
    // "http://127.0.0.1:8080" or "https://...".
    std::string baseUrl() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace plat::soap

QAN_INTERFACE_ID(plat::soap::ISoapClient, plat::soap::IID_ISoapClient)
QAN_INTERFACE_ID(plat::soap::ISoapSentAttachments, plat::soap::IID_ISoapSentAttachments)
QAN_INTERFACE_ID(plat::soap::ISoapReceivedAttachments, plat::soap::IID_ISoapReceivedAttachments)
QAN_INTERFACE_ID(plat::soap::ISoapReceivedAttachment, plat::soap::IID_ISoapReceivedAttachment)
