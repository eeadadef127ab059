// Prints the text of the X selection (what was last selected with the mouse), as the program
// that owns it hands it out. With "clear", takes the selection and drops it, so that a stale
// selection is never read back.
#include <QClipboard>
#include <QGuiApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
    QGuiApplication application(argc, argv);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (argc == 2 && std::strcmp(argv[1], "clear") == 0) {
        clipboard->setText(QStringLiteral("-"), QClipboard::Selection);
        QCoreApplication::processEvents();
        return 0;
    }
    const QByteArray text = clipboard->text(QClipboard::Selection).toUtf8();
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
    return 0;
}
