// Saves two polygon documents into one file by turns, for ever, saying "saved" after each:
// the fault test kills it with SIGKILL at random moments of that.
//     polymark_save_loop FILE
#include "SaveLoopDocuments.h"
#include "document/LabelmeDocument.h"
#include "toolkit/system/SaveFile.h"

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("usage: polymark_save_loop FILE\n", stderr);
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const QByteArray documents[] = {SaveLoopDocument(0), SaveLoopDocument(1)};
    try {
        for (unsigned i = 0;; ++i) {
            SaveFileContents(file, documents[i % 2]);
            std::fputs("saved\n", stdout);
            std::fflush(stdout);
        }
    } catch (const Exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
