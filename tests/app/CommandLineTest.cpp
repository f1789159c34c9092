// polymark [PICTURE]: the window for the picture the command line names, and the program as a
// process for the options and the command lines it refuses.
#include "ErrorBoxWatcher.h"
#include "JpegFixtures.h"
#include "PictureFolder.h"
#include "SystemText.h"
#include "app/Arguments.h"
#include "app/Unit1.h"
#include "picture/JPEGImage.h"
#include "toolkit/system/FileContents.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <optional>

#ifdef Q_OS_WIN
#include "toolkit/system/CommandLine.h"

#include <windows.h>
#endif

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace {

const bool JpegRegistered = (RegisterJpegFormat(), true);

QByteArray Jpeg(int width, int height) {
    const auto bytes = Encode(Ramps(width, height, 3)).Bytes;
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

bool WriteFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// --- The window for the picture named ------------------------------------------------------

// A picture named on the command line, written where the row says, in a current folder that
// also holds an "Image.jpg" of another size: the window must show the one named.
struct TNamedCase {
    const char* Name;
    QStringList Arguments; // %1 stands for the current folder
    QString File;          // where the picture is, relative to the current folder; "" for none
    QString Shown;         // the paint area's accessible name
    QByteArray Content = Jpeg(40, 30);
};

class NamedPicture : public ::testing::TestWithParam<TNamedCase> {
protected:
    TPictureFolder Folder{Jpeg(20, 10)};
    TErrorBoxWatcher Boxes;
    std::unique_ptr<TForm1> Form;

    QStringList Arguments() const {
        QStringList arguments = GetParam().Arguments;
        arguments.replaceInStrings(QStringLiteral("%1"), Folder.Path());
        return arguments;
    }
    // The window as the program's entry makes it for these arguments.
    void Start() {
        ASSERT_TRUE(JpegRegistered);
        const TArguments parsed = ParseArguments(Arguments());
        ASSERT_EQ(parsed.Action, TArguments::TAction::Run) << parsed.Problem.toStdString();
        Form = parsed.Picture.isEmpty() ? std::make_unique<TForm1>()
                                        : std::make_unique<TForm1>(parsed.Picture);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        // The first paint decodes the picture; a failure there would come as a box.
        Form->PaintBox->repaint();
        QCoreApplication::processEvents();
    }
    QStringList Texts() const {
        QStringList texts;
        for (const auto& box : Boxes.Seen()) {
            texts << box.Text;
        }
        return texts;
    }
};

TEST_P(NamedPicture, OpensWithTheFileNameAsThePaintAreasName) {
    if (!GetParam().File.isEmpty()) {
        ASSERT_TRUE(
            WriteFile(Folder.Path() + QLatin1Char('/') + GetParam().File, GetParam().Content));
    }
    Start();
    EXPECT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
    ASSERT_NE(Form->Background(), nullptr);
    const int width = GetParam().File.isEmpty() ? 20 : 40;
    EXPECT_EQ(Form->Background()->Width(), width) << "another picture was opened";
    EXPECT_NE(dynamic_cast<TJPEGImage*>(Form->Background()), nullptr);
    EXPECT_EQ(Form->PaintBox->accessibleName(), GetParam().Shown);
    const QStringList arguments = Arguments();
    EXPECT_EQ(Form->PictureFile(),
              arguments.isEmpty() ? QStringLiteral("Image.jpg") : arguments.back());
    // The picture is drawn, at the origin: its first pixel is not the window's colour.
    const QImage shown = Form->PaintBox->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_NE(shown.pixel(0, 0), Form->palette().color(QPalette::Window).rgb());
    EXPECT_EQ(shown.pixel(width + 2, 2), Form->palette().color(QPalette::Window).rgb());
}

const QString kGreek =
    QStringLiteral("\u03a6\u03c9\u03c4\u03bf\u03b3\u03c1\u03b1\u03c6\u03af\u03b1");

INSTANTIATE_TEST_SUITE_P(
    Names, NamedPicture,
    ::testing::Values(
        TNamedCase{"NoArgument", {}, {}, QStringLiteral("Image.jpg")},
        TNamedCase{"Relative", {"photo.jpg"}, "photo.jpg", "photo.jpg"},
        TNamedCase{"InAFolder", {"trip/day one/photo.jpg"}, "trip/day one/photo.jpg", "photo.jpg"},
        TNamedCase{"UpAndDown", {"sub/../sub/p.jpg"}, "sub/p.jpg", "p.jpg"},
        TNamedCase{"Absolute", {"%1/sub/photo.jpg"}, "sub/photo.jpg", "photo.jpg"},
        TNamedCase{"Spaces",
                   {"my  holiday photo .jpg"},
                   "my  holiday photo .jpg",
                   "my  holiday photo .jpg"},
        TNamedCase{"NonAscii",
                   {"caf\u00e9 " + kGreek + " \u6771\u4eac.jpg"},
                   "caf\u00e9 " + kGreek + " \u6771\u4eac.jpg",
                   "caf\u00e9 " + kGreek + " \u6771\u4eac.jpg"},
        TNamedCase{"Jpeg", {"photo.jpeg"}, "photo.jpeg", "photo.jpeg"},
        TNamedCase{"UpperCase", {"PHOTO.JPG"}, "PHOTO.JPG", "PHOTO.JPG"},
        TNamedCase{"Jfif", {"photo.jfif"}, "photo.jfif", "photo.jfif"},
        TNamedCase{"NoExtension", {"photo"}, "photo", "photo"},
        TNamedCase{"AnotherExtension", {"photo.png"}, "photo.png", "photo.png"},
        TNamedCase{"ImageJpgNamed", {"Image.jpg"}, {}, "Image.jpg"},
        TNamedCase{"DashAfterEndOfOptions", {"--", "-odd.jpg"}, "-odd.jpg", "-odd.jpg"},
        TNamedCase{"DashDashAfterEndOfOptions", {"--", "--"}, "--", "--"},
        TNamedCase{"ChooseWithAPicture", {"--choose", "photo.jpg"}, "photo.jpg", "photo.jpg"},
        TNamedCase{"ChooseAfterEndOfOptions", {"--", "--choose"}, "--choose", "--choose"}),
    [](const ::testing::TestParamInfo<TNamedCase>& row) { return row.param.Name; });

// A picture named that cannot be shown: the box of a missing or broken "Image.jpg", naming
// the named file's full path.
struct TUnshownCase {
    const char* Name;
    QString Argument;
    QString File; // written with Content when not empty
    QByteArray Content;
    QString Message; // %1 stands for the file's absolute path, the system's way
};

TEST(UnshownPicture, IsReportedWithTheNamedFilesFullPath) {
    ASSERT_TRUE(JpegRegistered);
#ifdef Q_OS_WIN
    const QString missing = SystemReasonText(ERROR_FILE_NOT_FOUND);
    const QString noFolder = SystemReasonText(ERROR_PATH_NOT_FOUND);
#else
    const QString missing = QStringLiteral("No such file or directory");
    const QString noFolder = missing;
#endif
    const TUnshownCase cases[] = {
        {"Missing", "no such photo.jpg", {}, {}, "Cannot open file \"%1\". " + missing + "."},
        {"MissingNonAscii", kGreek + ".jpeg", {}, {}, "Cannot open file \"%1\". " + missing + "."},
        {"MissingFolder",
         "nowhere/photo.jpg",
         {},
         {},
         "Cannot open file \"%1\". " + noFolder + "."},
        {"NotAJpeg", "photo.jpg", "photo.jpg", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
         QString("JPEG error #%1.").arg(JERR_NO_SOI)},
    };
    for (const TUnshownCase& row : cases) {
        SCOPED_TRACE(row.Name);
        TPictureFolder folder(Jpeg(20, 10));
        if (!row.File.isEmpty()) {
            ASSERT_TRUE(WriteFile(folder.Path() + QLatin1Char('/') + row.File, row.Content));
        }
        TErrorBoxWatcher boxes;
        const TArguments parsed = ParseArguments({row.Argument});
        TForm1 form(parsed.Picture);
        const QString path =
            QDir::toNativeSeparators(folder.Path() + QLatin1Char('/') + row.Argument);
#ifdef Q_OS_WIN
        EXPECT_EQ(path, SystemFullPath(row.Argument));
#endif
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_EQ(boxes.Seen().front().Text, QString(row.Message).replace("%1", path));
        EXPECT_EQ(form.Background(), nullptr) << "Image.jpg was opened instead";
        EXPECT_EQ(form.PaintBox->accessibleName(), QFileInfo(row.Argument).fileName());
    }
}

// --- The program as a process --------------------------------------------------------------

// What the program did when it was started: how it ended, what it wrote, and on Windows what
// its box said.
struct TRun {
    bool Ended = false;
    int ExitCode = -1;
    QString Out;
    QString Err;
    QString BoxCaption;
    QString BoxText;
    QString Failure;
};

#ifdef Q_OS_WIN
struct TFound {
    DWORD Process;
    HWND Window = nullptr;
    const wchar_t* Class;
};

// A shown top-level window of the process, of the class given ("#32770" for a box).
HWND WindowOf(DWORD process, const wchar_t* windowClass) {
    TFound found{process, nullptr, windowClass};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* wanted = reinterpret_cast<TFound*>(parameter);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (owner == wanted->Process && IsWindowVisible(window) &&
                wcscmp(name, wanted->Class) == 0) {
                wanted->Window = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found.Window;
}

QString TextOf(HWND window) {
    wchar_t text[4096] = {};
    GetWindowTextW(window, text, 4096);
    return QString::fromWCharArray(text);
}

// The longest static text of a box: its message (the icon is a static control too).
QString MessageOf(HWND box) {
    QString message;
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t name[64] = {};
        GetClassNameW(child, name, 64);
        const QString text = TextOf(child);
        if (_wcsicmp(name, L"Static") == 0 && text.size() > message.size()) {
            message = text;
        }
    }
    return message;
}
#endif

constexpr int kProcessTimeoutMs = 60000;

// Made whole while the current folder is still the one the tests were started in: under Wine
// the build's path has no drive, and the tests' folders are on another.
const QString kProgram = QFileInfo(QStringLiteral(POLYMARK_EXECUTABLE)).absoluteFilePath();

#ifndef Q_OS_WIN
// The tests' environment with no display named: no X server, no Wayland compositor, no Qt
// platform asked for.
QProcessEnvironment WithoutADisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    return environment;
}
#endif

// Runs the built program with these arguments in `folder`; a box it shows (Windows) is read
// and closed with its OK button, as the user would.
TRun RunProgram(const QStringList& arguments, const QString& folder,
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    TRun run;
    QProcess program;
    program.setProgram(kProgram);
    program.setArguments(arguments);
    program.setWorkingDirectory(folder);
    program.setProcessEnvironment(environment);
    program.start();
    if (!program.waitForStarted(kProcessTimeoutMs)) {
        run.Failure = QStringLiteral("did not start: ") + program.errorString();
        return run;
    }
    QElapsedTimer clock;
    clock.start();
    while (program.state() != QProcess::NotRunning && clock.elapsed() < kProcessTimeoutMs) {
#ifdef Q_OS_WIN
        if (HWND box = WindowOf(DWORD(program.processId()), L"#32770")) {
            if (run.BoxCaption.isEmpty() && run.BoxText.isEmpty()) {
                run.BoxCaption = TextOf(box);
                run.BoxText = MessageOf(box);
            }
            if (!run.BoxText.isEmpty()) {
                PostMessageW(box, WM_COMMAND, IDOK, 0);
            }
        }
#endif
        program.waitForFinished(20);
    }
    if (program.state() != QProcess::NotRunning) {
        run.Failure =
            QStringLiteral("still running after %1 ms: a window is up?").arg(kProcessTimeoutMs);
        program.kill();
        program.waitForFinished();
        return run;
    }
    run.Ended = program.exitStatus() == QProcess::NormalExit;
    run.ExitCode = program.exitCode();
    run.Out = QString::fromUtf8(program.readAllStandardOutput()).replace("\r\n", "\n");
    run.Err = QString::fromUtf8(program.readAllStandardError()).replace("\r\n", "\n");
    return run;
}

// A command line that opens no window: what it says and where, and the exit status.
struct TOptionCase {
    const char* Name;
    QStringList Arguments;
    int ExitCode;
    QString Said; // a regular expression for the whole text
};

const QString kTry = QStringLiteral("\nTry 'polymark --help' for more information\\.\n");

class Options : public ::testing::TestWithParam<TOptionCase> {};

// On Linux with no display at all: what they say needs none.
TEST_P(Options, SayTheirTextAndEndWithoutAWindow) {
    const TPictureFolder folder(Jpeg(20, 10));
    ASSERT_TRUE(WriteFile(folder.Path() + QStringLiteral("/a.jpg"), Jpeg(20, 10)));
#ifdef Q_OS_WIN
    const TRun run = RunProgram(GetParam().Arguments, folder.Path());
#else
    const TRun run = RunProgram(GetParam().Arguments, folder.Path(), WithoutADisplay());
#endif
    ASSERT_TRUE(run.Failure.isEmpty()) << run.Failure.toStdString();
    ASSERT_TRUE(run.Ended) << "the program crashed";
    EXPECT_EQ(run.ExitCode, GetParam().ExitCode);
    const QRegularExpression said(QRegularExpression::anchoredPattern(GetParam().Said));
#ifdef Q_OS_WIN
    // No console: the box says it, captioned after the program, and nothing is written.
    EXPECT_EQ(run.BoxCaption, QStringLiteral("polymark"));
    QString shown = run.BoxText;
    if (!shown.endsWith(QLatin1Char('\n'))) {
        shown += QLatin1Char('\n');
    }
    EXPECT_TRUE(said.match(shown).hasMatch()) << "the box says:\n" << shown.toStdString();
    EXPECT_EQ(run.Out + run.Err, QString());
#else
    const bool error = GetParam().ExitCode != 0;
    const QString& where = error ? run.Err : run.Out;
    const QString& other = error ? run.Out : run.Err;
    EXPECT_TRUE(said.match(where).hasMatch())
        << "on standard " << (error ? "error" : "output") << ":\n"
        << where.toStdString();
    EXPECT_EQ(other, QString()) << "on the other stream";
#endif
}

const QString kUsage = QStringLiteral("Usage: polymark \\[PICTURE\\]\n(.*\n)*");

#ifndef Q_OS_WIN
// The control for the above: in the same environment a command line that opens the window
// cannot, so what the options do there truly needed no display.
TEST(OptionsWithoutADisplay, APictureToShowNeedsOne) {
    const TPictureFolder folder(Jpeg(20, 10));
    ASSERT_TRUE(WriteFile(folder.Path() + QStringLiteral("/a.jpg"), Jpeg(20, 10)));
    const TRun run = RunProgram({QStringLiteral("a.jpg")}, folder.Path(), WithoutADisplay());
    ASSERT_TRUE(run.Failure.isEmpty()) << run.Failure.toStdString();
    EXPECT_FALSE(run.Ended && run.ExitCode == 0) << "it showed a window with no display";
    EXPECT_TRUE(run.Err.contains(QStringLiteral("platform plugin"))) << run.Err.toStdString();
}
#endif

INSTANTIATE_TEST_SUITE_P(
    CommandLines, Options,
    ::testing::Values(
        TOptionCase{"Help", {"--help"}, 0, kUsage},
        TOptionCase{"HelpWinsOverAWrongLine", {"a.jpg", "--bogus", "--help", "b"}, 0, kUsage},
        TOptionCase{"Version", {"--version"}, 0, "polymark " POLYMARK_VERSION "\n"},
        TOptionCase{"UnknownOption", {"--bogus"}, 2, "polymark: unknown option '--bogus'" + kTry},
        TOptionCase{
            "UnknownShortOption", {"-x", "a.jpg"}, 2, "polymark: unknown option '-x'" + kTry},
        TOptionCase{"UnknownNonAsciiOption",
                    {"--" + kGreek},
                    2,
                    "polymark: unknown option '--" + kGreek + "'" + kTry},
        TOptionCase{"OptionAfterThePicture",
                    {"a.jpg", "--verbose"},
                    2,
                    "polymark: unknown option '--verbose'" + kTry},
        TOptionCase{"VersionWithAWrongLine",
                    {"--version", "--bogus"},
                    2,
                    "polymark: unknown option '--bogus'" + kTry},
        TOptionCase{"TwoPictures",
                    {"a.jpg", "b c.jpg"},
                    2,
                    "polymark: one picture at a time: 'b c\\.jpg' is one too many" + kTry},
        TOptionCase{"TwoPicturesAfterEndOfOptions",
                    {"--", "a.jpg", "--help"},
                    2,
                    "polymark: one picture at a time: '--help' is one too many" + kTry},
        TOptionCase{"StandardInput",
                    {"-"},
                    2,
                    "polymark: cannot read a picture from standard input \\('-'\\); a file "
                    "named '-' opens with: polymark -- -" +
                        kTry},
        TOptionCase{"EmptyName", {""}, 2, "polymark: the picture's name is empty" + kTry}),
    [](const ::testing::TestParamInfo<TOptionCase>& row) { return row.param.Name; });

#ifdef Q_OS_WIN
// A name the ANSI code page cannot spell (Greek and Japanese under Western European): read from
// the UTF-16 command line it opens; from the ANSI argv it would be question marks, a missing
// file and an error box before the window. Given as Explorer gives it: quoted, whole path.
TEST(UnicodeCommandLine, OpensAPictureTheCodePageCannotName) {
    const TPictureFolder folder(Jpeg(20, 10));
    const QString path =
        QDir::toNativeSeparators(folder.Path() + "/" + kGreek + " \u6771\u4eac photo.jpg");
    // The control: this system's ANSI code page cannot spell the name, so a program reading
    // its ANSI argv would get another.
    BOOL unspelled = FALSE;
    const std::wstring wide = path.toStdWString();
    char ansi[1024];
    ASSERT_GT(WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, ansi, sizeof ansi,
                                  nullptr, &unspelled),
              0);
    ASSERT_TRUE(unspelled) << "code page " << GetACP() << " spells Greek and Japanese";
    ASSERT_TRUE(WriteFile(path, Jpeg(40, 30)));
    QProcess program;
    program.setProgram(kProgram);
    program.setNativeArguments(QLatin1Char('"') + path + QLatin1Char('"'));
    program.setWorkingDirectory(folder.Path());
    // Windows' own platform, so that the window is one Windows can see.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(environment);
    program.start();
    ASSERT_TRUE(program.waitForStarted(kProcessTimeoutMs));
    // The start-up box would come before the window; a window means it opened.
    HWND window = nullptr;
    QString box;
    QElapsedTimer clock;
    clock.start();
    while (window == nullptr && box.isEmpty() && program.state() != QProcess::NotRunning &&
           clock.elapsed() < kProcessTimeoutMs) {
        for (HWND found = FindWindowExW(nullptr, nullptr, nullptr, nullptr); found != nullptr;
             found = FindWindowExW(nullptr, found, nullptr, nullptr)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(found, &owner);
            if (owner != DWORD(program.processId()) || !IsWindowVisible(found)) {
                continue;
            }
            // A photo named: the window is titled after it.
            if (TextOf(found) == QFileInfo(path).fileName() + QStringLiteral(" \u2013 polymark")) {
                window = found;
            } else if (TextOf(found) == QStringLiteral("polymark")) {
                box = TextOf(found);
            }
        }
        program.waitForFinished(20);
    }
    if (window == nullptr) {
        program.kill();
        program.waitForFinished();
        FAIL() << (box.isEmpty() ? "no window came up" : "an error box came up instead");
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(program.waitForFinished(kProcessTimeoutMs));
    EXPECT_EQ(program.exitCode(), 0);
}

// Windows' splitting of the command line, as the program receives it: a quoted path from
// Explorer, UNC paths untouched, and quotes and backslashes by Windows' rules.
TEST(WindowsCommandLine, SplitsAsWindowsDoes) {
    const struct {
        const char* Name;
        QString Line;
        QStringList Arguments;
    } cases[] = {
        {"Nothing", R"("C:\Program Files\polymark\polymark.exe")", {}},
        {"Explorer",
         R"("C:\Program Files\polymark\polymark.exe" "C:\Users\Me\My Pictures\a b.jpg")",
         {R"(C:\Users\Me\My Pictures\a b.jpg)"}},
        {"Unc",
         R"(polymark.exe "\\server\share\my photos\x.jpg")",
         {R"(\\server\share\my photos\x.jpg)"}},
        {"UncUnquoted", R"(polymark.exe \\server\share\x.jpg)", {R"(\\server\share\x.jpg)"}},
        {"LongPath",
         R"(polymark.exe "\\?\UNC\server\share\x.jpg")",
         {R"(\\?\UNC\server\share\x.jpg)"}},
        {"NonAscii", "polymark.exe \"" + kGreek + ".jpg\"", {kGreek + ".jpg"}},
        {"Two", R"(polymark.exe a.jpg  "b c.jpg")", {"a.jpg", "b c.jpg"}},
        {"EscapedQuote", R"(polymark.exe "a \"b\".jpg")", {R"(a "b".jpg)"}},
        {"TrailingBackslashes", R"(polymark.exe "C:\a b\\" c)", {R"(C:\a b\)", "c"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(SplitWindowsCommandLine(row.Line), row.Arguments)
            << SplitWindowsCommandLine(row.Line).join(" | ").toStdString();
    }
}

// A picture on a share, by its UNC path: opened as it is and named in full in the box. Wine
// serves \\SERVER\SHARE from the prefix's dosdevices\unc\SERVER\SHARE; Windows serves its
// own drives as administrative shares.
class UncPath : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(JpegRegistered);
        const QString prefix = qEnvironmentVariable("WINEPREFIX");
        if (!prefix.isEmpty()) {
            Share = QStringLiteral("Z:") + prefix +
                    QStringLiteral("/dosdevices/unc/polymark-host/share");
            Unc = QStringLiteral(R"(\\polymark-host\share)");
            ASSERT_TRUE(QDir().mkpath(Share));
            Made = true;
        } else {
            Share = Folder.Path();
            const QString native = QDir::toNativeSeparators(Share);
            Unc = QStringLiteral(R"(\\localhost\)") + native.left(1) + QStringLiteral("$") +
                  native.mid(2);
        }
        ASSERT_TRUE(WriteFile(Share + QStringLiteral("/my photo.jpg"), Jpeg(40, 30)));
    }
    void TearDown() override {
        if (Made) {
            QDir(Share).removeRecursively();
        }
    }

    TPictureFolder Folder{Jpeg(20, 10)};
    QString Share;
    QString Unc;
    bool Made = false;
};

TEST_F(UncPath, OpensAndIsNamedInFullInTheBox) {
    for (const QString& path :
         {Unc + QStringLiteral(R"(\my photo.jpg)"),
          QDir::fromNativeSeparators(Unc) + QStringLiteral("/my photo.jpg")}) {
        SCOPED_TRACE(path.toStdString());
        TErrorBoxWatcher boxes;
        TForm1 form(ParseArguments({path}).Picture);
        EXPECT_TRUE(boxes.Seen().empty()) << boxes.Seen().front().Text.toStdString();
        ASSERT_NE(form.Background(), nullptr);
        EXPECT_EQ(form.Background()->Width(), 40);
        EXPECT_EQ(form.PaintBox->accessibleName(), QStringLiteral("my photo.jpg"));
    }
    TErrorBoxWatcher boxes;
    const QString missing = Unc + QStringLiteral(R"(\no such photo.jpg)");
    TForm1 form(ParseArguments({missing}).Picture);
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen().front().Text, "Cannot open file \"" + missing + "\". " +
                                             SystemReasonText(ERROR_FILE_NOT_FOUND) + ".");
}
#endif

} // namespace
