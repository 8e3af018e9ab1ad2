#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the benchmarks
# need, when they are missing. Safe to run again: it installs nothing twice.
set -euo pipefail

# git: the build's checks read the history (scripts/check-optimised.py).
build=(build-essential cmake ninja-build ccache pkg-config lld git)
# Libraries the suite's modules link.
runtime=(libicu-dev libcrypto++-dev libsqlite3-dev libpq-dev qt6-base-dev libxcb1-dev libsodium-dev zlib1g-dev libcurl4-openssl-dev libxml2-dev libxslt1-dev libcpp-httplib-dev libssl-dev libbrotli-dev libpng-dev libsystemd-dev)
tests=(libgtest-dev libgmock-dev libbenchmark-dev unzip gdal-bin libxml2-utils xsltproc python3-zeep gsoap poppler-utils python3-pil)
# The repository's tests and benchmark run on PostgreSQL too, on a private
# cluster (scripts/with-postgres.sh).
tests+=(postgresql-15)
# The desktop's screenshots are taken on a virtual X display.
tests+=(xvfb)
# A person's keys and clicks reach other programs' windows through the X
# test extension (loaded at run time); xwininfo and xprop find those windows.
tests+=(libxtst6 x11-utils)
# The viewer's walks move a window as a window manager would (xdotool).
tests+=(xdotool)
# The office walk holds the library server where a check-in reaches it, as a
# debugger holds a program (gdb); the walks also read a stuck office's threads.
tests+=(gdb)
# make run's first start is traced to count the registry store's syncs of
# each of its programs (strace).
tests+=(strace)
# The print engine prints through CUPS; its tests start a private scheduler.
# The print configuration "PDF file" makes its PDF with cupsfilter and the
# print system's filters alone.
runtime+=(libcups2-dev cups cups-filters)
tests+=(cups-daemon cups-client poppler-utils)
# Cross-checks against other implementations of the same formats (tests only).
crosscheck=(libstorm-dev python3 libjpeg62-turbo-dev libjpeg-turbo-progs)
# The raster codecs: PCX through netpbm, GIF through giflib (and Pillow).
crosscheck+=(netpbm libgif-dev giflib-tools)
# Format recognition beside file(1) and the MO:DCA reader, over AFP documents
# Apache FOP writes, and raster files from ImageMagick (and Pillow and
# libtiff's tools above).
crosscheck+=(file fop imagemagick)
# viewer_bench sets the page view beside Qt's own reading of a TIFF.
crosscheck+=(qt6-image-formats-plugins)
# Printer data and plain text are laid out with the widths of the Liberation
# faces (through FreeType and fontconfig); fontTools reads the same fonts in
# the tests.
runtime+=(libfreetype-dev libfontconfig-dev fonts-liberation2)
crosscheck+=(python3-fonttools)
# Presentation text is drawn in the faces fontconfig finds for the names it
# asks for ("Courier New", "Times New Roman", "Arial" in Liberation,
# "Courier" and "Helvetica" in the URW faces, the double-byte faces in
# Noto CJK); tesseract reads a rendered page back in the tests.
runtime+=(fonts-urw-base35 fonts-noto-cjk)
# The forms and several windows ask for the DejaVu faces by name ("DejaVu
# Sans", "DejaVu Serif", "DejaVu Sans Mono"); installed without the
# recommended packages, nothing else brings them, and fontconfig then gives
# Nimbus Sans in their place.
runtime+=(fonts-dejavu-core)
# The windows show the desktop's pictures for kinds of file (the installer's
# rows, the document list) from the Adwaita icon theme, which Debian's
# desktops install and a system without one lacks.
runtime+=(adwaita-icon-theme)
# Send by mail hands the message to the person's mail program through the
# desktop's mail tool, xdg-email; its xdg-open opens addresses where the
# desktop's lists name no program for them.
runtime+=(xdg-utils)
crosscheck+=(tesseract-ocr tesseract-ocr-eng)
# The raster benchmark's anchors: pixman, Pillow and ImageMagick.
crosscheck+=(libpixman-1-dev)
# The colour benchmark's JPEG anchor: libjpeg-turbo's TurboJPEG interface.
crosscheck+=(libturbojpeg0-dev)
# The messaging toolkit: its UTF-8 beside Java's, RC2 beside pycryptodome, its
# string hash beside pyelftools' ELF hash.
crosscheck+=(openjdk-17-jdk-headless python3-pycryptodome python3-pyelftools)
# The notification tests and benchmark receive mail with a local SMTP server
# (run with the Debian interpreter, /usr/bin/python3); curl is the benchmark's anchor.
tests+=(python3-aiosmtpd curl)
# The groupware client stand-in sends its mail as RFC 5322 messages made with
# GMime (its tests receive them with aiosmtpd, above).
runtime+=(libgmime-3.0-dev)
# The messaging connection's tests log in through real SOCKS and HTTP proxies.
tests+=(dante-server microsocks tinyproxy)
# The PDF, thumbnail and TIF renditions: PDF pages through libqpdf, drawn
# pages through cairo and poppler, TIFF through libtiff, PostScript through
# Ghostscript; the print configuration "PDF file" prints a TIFF of several
# pages page by page with tiffsplit and joins them with qpdf, and the tests
# check what they write with both.
runtime+=(libqpdf-dev libpoppler-cpp-dev libcairo2-dev libtiff-dev ghostscript qpdf libtiff-tools)
# The raster file readers: their corpus is written by libtiff's tools,
# ImageMagick, netpbm, giflib's tools and Pillow
# (imaging/rasterformats/tests/data/make-corpus.sh), and their benchmark reads
# beside libtiff, Pillow and netpbm.
crosscheck+=(libtiff-tools imagemagick netpbm giflib-tools python3-pil libtiff-dev)
# DXF drawings laid over the thumbnails of raster images.
runtime+=(libdxflib-dev)
# PDF signatures are made with OpenSSL's CMS; the tests make the signer's
# identity with the openssl tool and check the signature with it and pdfsig.
runtime+=(libssl-dev)
tests+=(openssl)
# The groupware integration's RTF export is read back as text by unrtf.
crosscheck+=(unrtf)
# Compound files and Windows metafiles the platform writes are read back by
# olefile, gsf and libwmf's wmf2svg.
crosscheck+=(python3-olefile libgsf-bin libwmf-bin)
# The scripts of PDF batch sequences run in an embedded JavaScript engine.
runtime+=(duktape-dev)
# The office hosts are LibreOffice's Writer, Calc and Impress, driven over
# UNO (the SDK's headers are generated from its type libraries at build
# time); the tests read what the office saved with Python UNO, python-docx
# and openpyxl. The -nogui packages are not enough: a visible Calc document
# ends such an office.
runtime+=(libreoffice-writer libreoffice-calc libreoffice-impress libreoffice-dev)
tests+=(python3-uno python3-docx python3-openpyxl)
# The stand-in mail host: messages through GMime, sending over SMTP with
# libcurl; its tests take what it sent with aiosmtpd and read what it saved
# with Python's email and vobject.
runtime+=(libgmime-3.0-dev libcurl4-openssl-dev)
tests+=(python3-aiosmtpd python3-vobject)
# The message views: their settings and control files are read back with
# crudini.
tests+=(crudini)
# Modules made for Windows (outside applications' plug-ins) are built by the
# tests with the mingw-w64 resource compiler and linker, and their version
# resources read beside pefile.
crosscheck+=(binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 python3-pefile)

missing=()
for pkg in "${build[@]}" "${runtime[@]}" "${tests[@]}" "${crosscheck[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "deps: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
