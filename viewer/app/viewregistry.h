// viewer/app/viewregistry.h — what the viewer writes into the registry store
// when it is installed ("/INSTALL") and refreshes at each start: its
// automation class, its document class, and itself as the program of the
// file types its engines open.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace viewer {

// The automation object's class and ProgID, and the document class.
inline constexpr const char* kAutomationClsid = "{D22C7EE0-6B43-101B-818D-04021C009402}";
inline constexpr const char* kAutomationProgId = "qzViewer";
inline constexpr const char* kDocumentClsid = "{7E34F620-26F9-101B-818D-04021C009402}";
// The document's file type, and the text the registry shows for it.
inline constexpr const char* kDocumentFileType = "qzViewer.Document";
inline constexpr const char* kDocumentTypeName = "Viewer document";

// The extension of an entry of an engine's file-type table (".TIF") as it
// is registered (".tif"); empty for one that names no single type (empty,
// without its dot, or with wildcards or other signs).
std::string registrableExtension(std::string_view extension);

// Whether the viewer shows the pages of files of a type (an extension as
// registrableExtension gives it): MO:DCA documents (.mda, and .afp, the name
// print formatters give them), IOCA images (.ica), TIFF and GIF pictures. The
// engines list PCX, DCX and JFIF files too, which the imaging toolkit cannot
// show yet: those types keep the system's programs.
bool viewerShowsType(std::string_view extension);

// The types the viewer registers itself for, given its engines' file types
// (registrableExtension): those whose pages it shows, in the engines' order
// and once each, a MO:DCA document's (.mda) followed by .afp. The engine
// tells a file's kind by its content, so an AFP file opens as the MO:DCA
// document it is.
std::vector<std::string> viewerFileTypes(const std::vector<std::string>& engineTypes);

// Writes the registrations; program is the viewer's full path, extensions
// its engines' file types (registrableExtension). An extension that the
// store gives to another file type is left to it; the host desktop's own
// programs keep the host's associations, which the store does not change. Returns the extensions that now name the viewer, or
// an error text in *error when the store could not be written (nothing is
// then reported as registered).
std::vector<std::string> writeRegistrations(const std::string& program, const std::vector<std::string>& extensions,
                                            std::string* error);

} // namespace viewer
