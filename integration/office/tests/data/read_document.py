#!/usr/bin/python3
"""Reads a saved document the way other programs do and prints what the
test compares, one "key=value" a line.

Usage: read_document.py <port> <file>       (Python UNO, through the test's office;
                                             text documents also give their text,
                                             spreadsheets their first sheet's)
       read_document.py shown <port> <file>  (the same of the file as the office
                                             shows it, left open there)
       read_document.py docx <file.docx>    (python-docx)
       read_document.py xlsx <file.xlsx>    (openpyxl)
"""
import sys

from bridge_end import run_then_exit


def by_uno(port, path, shown_only=False):
    import uno
    from com.sun.star.beans import PropertyValue
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    ctx = resolver.resolve(f"uno:socket,host=127.0.0.1,port={port};urp;StarOffice.ComponentContext")
    desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
    url = uno.systemPathToFileUrl(path)
    shown = None
    components = desktop.Components.createEnumeration()
    while shown_only and components.hasMoreElements():
        c = components.nextElement()
        try:
            if getattr(c, "URL", None) == url:
                shown = c
        except Exception:
            pass  # a document that closes while it is listed: not the one shown
    doc = shown
    if doc is None and shown_only:
        print("shown=no")
        return
    if doc is None:
        hidden = PropertyValue()
        hidden.Name, hidden.Value = "Hidden", True
        doc = desktop.loadComponentFromURL(url, "_blank", 0, (hidden,))
    try:
        props = doc.DocumentProperties
        print(f"title={props.Title}")
        print(f"author={props.Author}")
        print("comments=" + props.Description.replace("\n", "|"))
        user = props.UserDefinedProperties
        for p in user.PropertySetInfo.Properties:
            print(f"custom.{p.Name}={user.getPropertyValue(p.Name)}")
        if doc.supportsService("com.sun.star.sheet.SpreadsheetDocument"):
            # The first sheet's cells that hold text, row by row.
            sheet = doc.Sheets.getByIndex(0)
            cursor = sheet.createCursor()
            cursor.gotoEndOfUsedArea(False)
            end = cursor.RangeAddress
            held = sheet.getCellRangeByPosition(0, 0, end.EndColumn, end.EndRow).DataArray
            print("body=" + "|".join(str(v) for row in held for v in row if v != ""))
        if not doc.supportsService("com.sun.star.text.TextDocument"):
            return
        print("body=" + doc.Text.String.replace("\n", "|"))
        sections = doc.TextSections
        linked = [sections.getByIndex(i).FileLink.FileURL for i in range(sections.Count)]
        print("linked=" + "|".join(url for url in linked if url))
        style = doc.StyleFamilies.getByName("PageStyles").getByName("Standard")
        print("header=" + style.HeaderText.String)
        print("footer=" + style.FooterText.String)
    finally:
        if shown is None:
            doc.close(True)


def custom_of_package(path):
    import re
    import zipfile
    with zipfile.ZipFile(path) as z:
        if "docProps/custom.xml" in z.namelist():
            xml = z.read("docProps/custom.xml").decode("utf-8")
            for name, value in re.findall(r'name="([^"]+)"[^>]*>\s*<vt:lpwstr>([^<]*)</vt:lpwstr>', xml):
                print(f"custom.{name}={value}")


def by_xlsx(path):
    import openpyxl
    book = openpyxl.load_workbook(path)
    print(f"title={book.properties.title}")
    print(f"A1={book.active['A1'].value}")
    custom_of_package(path)


def by_docx(path):
    import docx
    import zipfile
    d = docx.Document(path)
    print(f"title={d.core_properties.title}")
    with zipfile.ZipFile(path) as z:
        if "docProps/custom.xml" in z.namelist():
            import re
            xml = z.read("docProps/custom.xml").decode("utf-8")
            for name, value in re.findall(r'name="([^"]+)"[^>]*>\s*<vt:lpwstr>([^<]*)</vt:lpwstr>', xml):
                print(f"custom.{name}={value}")
    print("body=" + "|".join(p.text for p in d.paragraphs))


def main(argv):
    if argv[1] == "docx":
        by_docx(argv[2])
    elif argv[1] == "xlsx":
        by_xlsx(argv[2])
    else:
        shown_only = argv[1] == "shown"
        by_uno(int(argv[2 if shown_only else 1]), argv[-1], shown_only)


run_then_exit(main, sys.argv)
