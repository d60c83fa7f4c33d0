#pragma once

#include <string>
#include <vector>

namespace kelvo::server {

// The demo account's documents, written from scratch so that the viewer has real files of each
// kind to show: a PDF of several pages and the three Office Open XML packages (a text
// document, a workbook, a slide show), each with Chinese and Latin text.
class DemoDocuments {
  public:
    struct PdfPage {
        std::string title;               // Latin text, drawn in Helvetica Bold
        std::vector<std::string> lines;  // Latin text, drawn in Helvetica
        std::string chinese;             // drawn with the standard Chinese font; may be empty
    };

    static std::string pdf(const std::string& title, const std::vector<PdfPage>& pages);
    // The report of the demo folder: four pages, one Chinese line on the first.
    static std::string report();
    static std::string docx();
    static std::string xlsx();
    static std::string pptx();
};

}  // namespace kelvo::server
