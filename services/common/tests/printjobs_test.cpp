// services/common/tests/printjobs_test.cpp — which job title names a
// document.

#include "services/common/vyx3scmn.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PrintJobTitle, NamesTheDocumentByItsFileNameWithoutExtension)
{
    const std::string forty = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";   // 40 characters
    ASSERT_EQ(forty.size(), 40u);
    struct Case {
        std::string title;
        std::string document;
        bool ours;
    } cases[] = {
        {"Report.pdf", "/w/report.pdf", true},
        {"Microsoft Word - report", "/w/report.doc", true},
        {"REPORT", "/w/Report.txt", true},
        {"repo", "/w/report.txt", true},                      // a shortened title
        {"summary", "/w/report.txt", false},
        {"", "/w/report.txt", false},
        {"report", "/w/", false},
        {forty.substr(0, 30), "/w/" + forty + ".pdf", true},   // the spooler kept 30 characters
        {forty.substr(0, 30) + "~", "/w/" + forty + ".pdf", true},   // a mark after the kept part
        {forty.substr(0, 28) + "xy", "/w/" + forty + ".pdf", false},
        {forty.substr(0, 29), "/w/" + forty + ".pdf", false},   // fewer than 30
        {"print " + forty, "/w/" + forty + ".pdf", true},
        {"in.v2", "C:\\docs\\in.v2.txt", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vyx3scmn_isJobTitleOfDocument(c.title.c_str(), c.document.c_str()) != 0, c.ours)
            << "title \"" << c.title << "\", document " << c.document;
    EXPECT_FALSE(vyx3scmn_isJobTitleOfDocument(nullptr, "/w/a.txt"));
}

} // namespace
