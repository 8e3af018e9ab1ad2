// services/rendition/rnpictures.h — the renditions that other programs make
// (rnpictures.cpp, rnpdf.cpp).
#pragma once

#include "services/rendition/rnprc.h"

namespace rn {

inline bool serviceStopping() { return vyxrnprc_serviceCheckForStop(0) != 0; }

// Starts the program with the arguments and waits up to the time-out for
// it; one that runs past it is ended. 0, or the error of a failed start.
DWORD executeApplication(const std::string& program, const std::vector<std::string>& arguments, int timeoutSeconds);
// The exit code of the calling thread's last program that ended.
DWORD& lastExitCode();
// The snapshot renderer's program.
HRESULT buildPScrnPath(std::string& path);

// The thumbnails of the document, stored with it as one ".Dix" set.
HRESULT generateThumbnails(const std::string& sourceFile, RequestWork& w);
// The TIF picture of the document: S_OK with its path, S_FALSE on a stop.
HRESULT generateTif(std::string& tifFile, const std::string& sourceFile, RequestWork& w);
// The PDF of the document: S_OK with its path, S_FALSE on a stop.
HRESULT generatePdf(std::string& pdfFile, const std::string& documentFile, RequestWork& w);

} // namespace rn
