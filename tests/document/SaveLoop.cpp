// Saves two polygon documents into one file by turns, for ever, saying "saved" after each:
// the fault test kills it with SIGKILL at random moments of that. With --once it saves the
// small one once, for a trace of the system calls one save makes.
//     polymark_save_loop [--once] FILE
#include "SaveLoopDocuments.h"
#include "document/LabelmeDocument.h"
#include "toolkit/system/SaveFile.h"

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
    const bool once = argc == 3 && std::strcmp(argv[1], "--once") == 0;
    if (argc != 2 && !once) {
        std::fputs("usage: polymark_save_loop [--once] FILE\n", stderr);
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[argc - 1]);
    const QByteArray documents[] = {SaveLoopDocument(0), SaveLoopDocument(1)};
    try {
        if (once) {
            SaveFileContents(file, documents[0]);
            return 0;
        }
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
