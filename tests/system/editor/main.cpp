// corvane-test-editor: a one-widget text editor used as "the application in
// front" by the system tests.
//
//   corvane-test-editor [--out FILE] [--keys FILE] [--text TEXT] [--select-all]
//                       [--paste-delay MS] [--watch-clipboard FILE]
//
// The window is titled "Corvane Test Editor"; its QPlainTextEdit holds the
// keyboard focus from the start. With --out, the whole text is written to FILE
// after every change, atomically (temporary file, rename), so a reader never
// sees a half-written file. With --keys, every key event the
// editor receives is appended to FILE as a line "press F8" / "release F8"
// (function keys type no text, so the text alone cannot show that a key
// arrived). With --paste-delay, a paste shortcut pastes that many
// milliseconds later, as a slow application does. With --watch-clipboard the
// program is a clipboard manager instead: no window; each new clipboard text
// another application puts there is read at once and appended to FILE as a
// line. Everything runs on the UI thread.

#include <QApplication>
#include <QClipboard>
#include <QCommandLineParser>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>
#include <cstdio>

namespace {

// A temporary file renamed over the mirror: readers never see a torn file.
// Nothing is synced to disk (QSaveFile would), so a paste that replaces a
// selection, two changes, is not held up by two disk flushes on a busy machine.
bool writeWhole(const QString& path, const QString& text) {
    const QString temp = path + QStringLiteral(".part");
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QByteArray bytes = text.toUtf8();
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    if (!written) return false;
    return std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) == 0;
}

// Appends one line per key event of the watched widget.
class KeyLog : public QObject {
public:
    explicit KeyLog(const QString& path) : file_(path) {
        if (!path.isEmpty()) file_.open(QIODevice::Append | QIODevice::Unbuffered);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && file_.isOpen()) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const QString name = QKeySequence(key->key()).toString();
            file_.write(QStringLiteral("%1 %2\n")
                            .arg(type == QEvent::KeyPress ? "press" : "release", name)
                            .toUtf8());
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QFile file_;
};

// Holds back the paste shortcuts (Ctrl+V, Ctrl+Shift+V) and pastes later.
class SlowPaste : public QObject {
public:
    SlowPaste(QPlainTextEdit& editor, int delayMs) : editor_(editor), delayMs_(delayMs) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const auto mods = key->modifiers() & ~Qt::ShiftModifier;
            if (key->key() == Qt::Key_V && mods == Qt::ControlModifier) {
                QTimer::singleShot(delayMs_, &editor_, [this] { editor_.paste(); });
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPlainTextEdit& editor_;
    int delayMs_;
};

// A clipboard manager: reads every new clipboard text as soon as it is told
// of it, and keeps it (one line per text, newlines escaped).
int watchClipboard(QApplication& app, const QString& path) {
    QFile log(path);
    if (!log.open(QIODevice::Append | QIODevice::Unbuffered)) return 1;
    QClipboard* clipboard = QGuiApplication::clipboard();
    QObject::connect(clipboard, &QClipboard::dataChanged, &app, [&log, clipboard] {
        if (clipboard->ownsClipboard()) return;
        QString text = clipboard->text();
        log.write(text.replace('\\', "\\\\").replace('\n', "\\n").toUtf8() + "\n");
    });
    return app.exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("corvane-test-editor");

    QCommandLineParser parser;
    parser.setApplicationDescription("Text window for the Corvane system tests");
    parser.addHelpOption();
    const QCommandLineOption outOpt("out", "Mirror the text to FILE after each change.", "FILE");
    const QCommandLineOption keysOpt("keys", "Append every key event to FILE.", "FILE");
    const QCommandLineOption textOpt("text", "Initial text.", "TEXT");
    const QCommandLineOption selectAllOpt("select-all", "Select the initial text.");
    const QCommandLineOption pasteDelayOpt("paste-delay", "Paste MS after the shortcut.", "MS");
    const QCommandLineOption watchOpt("watch-clipboard", "Be a clipboard manager logging to FILE.", "FILE");
    parser.addOption(pasteDelayOpt);
    parser.addOption(watchOpt);
    parser.addOption(outOpt);
    parser.addOption(keysOpt);
    parser.addOption(textOpt);
    parser.addOption(selectAllOpt);
    parser.process(app);
    if (parser.isSet(watchOpt)) return watchClipboard(app, parser.value(watchOpt));

    const QString outPath = parser.value(outOpt);

    QPlainTextEdit editor;
    editor.setWindowTitle("Corvane Test Editor");
    editor.resize(640, 400);
    editor.setPlainText(parser.value(textOpt));
    KeyLog keyLog(parser.value(keysOpt));
    if (parser.isSet(keysOpt)) editor.installEventFilter(&keyLog);
    SlowPaste slowPaste(editor, parser.value(pasteDelayOpt).toInt());
    if (parser.isSet(pasteDelayOpt)) editor.installEventFilter(&slowPaste);

    auto mirror = [&editor, outPath] {
        if (outPath.isEmpty()) return;
        if (!writeWhole(outPath, editor.toPlainText()))
            std::fprintf(stderr, "corvane-test-editor: cannot write %s\n", qPrintable(outPath));
    };
    QObject::connect(&editor, &QPlainTextEdit::textChanged, &editor, mirror);
    mirror();  // the file exists (with the initial text) as soon as the window does

    if (parser.isSet(selectAllOpt)) editor.selectAll();
    else editor.moveCursor(QTextCursor::End);

    editor.show();
    editor.activateWindow();
    editor.raise();
    editor.setFocus(Qt::OtherFocusReason);
    return app.exec();
}
