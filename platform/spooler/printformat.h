// platform/spooler/printformat.h — the type of a print file, from its first
// bytes, for the types the print system is sure to name alike. A file of any
// other type is left to the scheduler, which types it itself. Inside the
// spooler library (and the programs that test it), not exported.
#pragma once

#include <cstddef>
#include <string>

namespace plat::printformat {

// How much of a file's start the type is read from.
inline constexpr std::size_t kSniffBytes = 1024;

// True for a block of text: no control bytes but layout ones, and every byte
// above ASCII part of a well-formed UTF-8 sequence (one cut short by the
// block's end counts, as the block is the start of a longer file).
bool looksLikeText(const unsigned char* bytes, std::size_t size);

// The MIME type of a file starting with these bytes; empty for a type left
// to the scheduler.
std::string knownFormat(const unsigned char* bytes, std::size_t size);

} // namespace plat::printformat
