#!/usr/bin/python3
"""Writes the spreadsheet's and the presentation program's test documents:
a workbook of one sheet (.ods by hand, .xlsx through openpyxl) and a deck
of five slides (.odp), each titled "old" with the custom property Project.

Usage: make_sheet_deck.py <file.ods|file.xlsx|file.odp>
"""
import sys
import zipfile

NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" '
      'xmlns:dc="http://purl.org/dc/elements/1.1/" '
      'xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"')

SHEET = ('<office:spreadsheet><table:table table:name="Sheet1"><table:table-row><table:table-cell>'
         '<text:p>pump</text:p></table:table-cell></table:table-row></table:table></office:spreadsheet>')
DECK = ('<office:presentation>' +
        ''.join(f'<draw:page draw:name="page{n}"><draw:frame svg:x="5cm" svg:y="5cm" svg:width="5cm" '
                f'svg:height="2cm" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0">'
                f'<draw:text-box><text:p>slide {n}</text:p></draw:text-box></draw:frame></draw:page>'
                for n in range(1, 6)) +
        '</office:presentation>')

META = f'''<?xml version="1.0" encoding="UTF-8"?>
<office:document-meta {NS} office:version="1.2"><office:meta>
<dc:title>old</dc:title><meta:initial-creator>Bob</meta:initial-creator>
<meta:user-defined meta:name="Project">old</meta:user-defined>
</office:meta></office:document-meta>'''


def write_odf(path, mime, body):
    content = f'<?xml version="1.0" encoding="UTF-8"?>\n<office:document-content {NS} office:version="1.2">' \
              f'<office:body>{body}</office:body></office:document-content>'
    manifest = f'''<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest {NS} manifest:version="1.2">
<manifest:file-entry manifest:full-path="/" manifest:media-type="{mime}"/>
<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>
<manifest:file-entry manifest:full-path="meta.xml" manifest:media-type="text/xml"/>
</manifest:manifest>'''
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), mime)
        for name, text in (("content.xml", content), ("meta.xml", META), ("META-INF/manifest.xml", manifest)):
            z.writestr(name, text, compress_type=zipfile.ZIP_DEFLATED)


path = sys.argv[1]
if path.endswith(".xlsx"):
    import openpyxl
    book = openpyxl.Workbook()
    book.active["A1"] = "pump"
    book.properties.title = "old"
    book.save(path)
elif path.endswith(".odp"):
    write_odf(path, "application/vnd.oasis.opendocument.presentation", DECK)
else:
    write_odf(path, "application/vnd.oasis.opendocument.spreadsheet", SHEET)
