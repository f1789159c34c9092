/*
 * Turns the words of the command line into a single TArguments and builds the texts that answer
 * it. One pass over the arguments settles the action and gathers the picture names; how many there
 * are is checked only after the loop. A refusal found in the pass therefore comes before one about
 * the pictures, wherever each stands in the line.
 */
#include "Arguments.h"

namespace {

const QString kEndOfOptions = QStringLiteral("--");

QString Quoted(const QString& argument) {
    return QLatin1Char('\'') + argument + QLatin1Char('\'');
}

} // namespace

TArguments ParseArguments(const QStringList& arguments) {
    TArguments result;
    QStringList pictures;
    // The first thing wrong is the one the user hears of.
    const auto refuse = [&](const QString& problem) {
        // Replacing the whole result also drops a --choose or --version seen earlier. Once the
        // action is Refuse, later problems change nothing.
        if (result.Action != TArguments::TAction::Refuse) {
            result = {TArguments::TAction::Refuse, {}, false, problem};
        }
    };
    bool options = true;
    for (const QString& argument : arguments) {
        if (options && argument == kEndOfOptions) {
            options = false;
        } else if (options && argument == QLatin1String("--help")) {
            // Help asked for anywhere wins over what else is wrong: it says how to do it right.
            return {TArguments::TAction::Help, {}, false, {}};
        } else if (options && argument == QLatin1String("--version")) {
            // Only Run gives way, so a refusal already recorded stays; a later one still replaces
            // Version.
            if (result.Action == TArguments::TAction::Run) {
                result.Action = TArguments::TAction::Version;
            }
        } else if (options && argument == QLatin1String("--choose")) {
            result.Choose = true;
        } else if (options && argument == QLatin1String("-")) {
            // Elsewhere "-" is standard input, which a picture cannot come from here.
            refuse(QStringLiteral("cannot read a picture from standard input ('-'); "
                                  "a file named '-' opens with: polymark -- -"));
        } else if (options && argument.startsWith(QLatin1Char('-'))) {
            refuse(QStringLiteral("unknown option %1").arg(Quoted(argument)));
        } else {
            // An empty argument lands here too, as does a second "--", which then names a file.
            pictures << argument;
        }
    }
    // For "a.jpg b.jpg c.jpg" the message names b.jpg, the first one too many.
    if (pictures.size() > 1) {
        refuse(
            QStringLiteral("one picture at a time: %1 is one too many").arg(Quoted(pictures[1])));
    } else if (!pictures.isEmpty() && pictures.front().isEmpty()) {
        refuse(QStringLiteral("the picture's name is empty"));
    }
    // An empty Picture means that none was named, which is why an empty name was refused above.
    if (result.Action == TArguments::TAction::Run && !pictures.isEmpty()) {
        result.Picture = pictures.front();
    }
    return result;
}

// Lines short enough for a Windows message box on a small screen, too.
QString HelpText() {
    // The 2 at the end is written out by hand and has to change together with kUsageExitCode.
    return QStringLiteral("Usage: polymark [PICTURE]\n"
                          "   or: polymark --choose [PICTURE]\n"
                          "Mark a polygon on a photograph.\n"
                          "\n"
                          "PICTURE is the JPEG file to open, whatever its\n"
                          "name ends in, relative to the current folder,\n"
                          "with its polygon from the .json file beside it;\n"
                          "or a .json file, with the photo it names.\n"
                          "Without one, polymark opens Image.jpg in the\n"
                          "current folder.\n"
                          "\n"
                          "  --choose   without PICTURE, and with no\n"
                          "             Image.jpg, ask for the photo\n"
                          "  --help     show this help and exit\n"
                          "  --version  show the version and exit\n"
                          "  --         end of options: a PICTURE after it\n"
                          "             may start with '-'\n"
                          "\n"
                          "Exit status: 2 when the command line is wrong,\n"
                          "else 0.\n");
}

QString VersionText() {
    // The macro must be a string literal, since the compiler joins it to its neighbours.
    return QStringLiteral("polymark " POLYMARK_VERSION "\n");
}

QString RefusalText(const QString& problem) {
    // The problem goes in as a value, not as the template, so a "%1" within a file name stays as
    // typed.
    return QStringLiteral("polymark: %1\nTry 'polymark --help' for more information.\n")
        .arg(problem);
}
