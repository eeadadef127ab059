/*
 * Renders the Markdown guide from the program's resources in a text browser that fills the window;
 * the constructor loads and lays out everything once, leaving only Escape to handle later.
 */
#include "ui/GuideWindow.h"

#include "ui/Accessibility.h"

#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace kvetlor {

GuideWindow::GuideWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
    , browser_(new QTextBrowser(this)) {
    setObjectName(QStringLiteral("Guide"));
    setWindowTitle(QStringLiteral("Návod pro učitele – Kvetlor"));
    browser_->setObjectName(QStringLiteral("GuideText"));
    browser_->setMarkdown(Text());
    browser_->setOpenExternalLinks(true);
    NameControl(*browser_, QStringLiteral("Návod pro učitele"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    // Room for the guide's tables, within the screen.
    QSize size(760, 720);
    // Each side is capped separately at nine tenths of the free area: with 1366 x 728 free, 760 x
    // 720 becomes 760 x 655.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(size);
}

QString GuideWindow::Text() {
    QFile guide(QStringLiteral(":/guide/pro-ucitele.md"));
    // A resource that cannot be opened gives an empty text, so the window still opens, but blank.
    if (!guide.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(guide.readAll());
}

void GuideWindow::keyPressEvent(QKeyEvent* event) {
    // A help window closes as help windows do.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace kvetlor
