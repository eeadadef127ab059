#pragma once

#include <QWidget>

class QTextBrowser;

namespace kvetlor {

// The teachers' guide, in Czech, as the program carries it: F1 in either window shows it, so a
// teacher finds how to bring her own photographs without a terminal or a file manager.
class GuideWindow : public QWidget {
    Q_OBJECT

public:
    // A window of its own, owned by parent and closed with it.
    explicit GuideWindow(QWidget* parent);

    // The guide's text as the program carries it (Markdown).
    static QString Text();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTextBrowser* browser_ = nullptr;
};

} // namespace kvetlor
