#pragma once

#include "ui/FormWindow.h"

#include <QPointer>
#include <filesystem>

namespace kvetlor {

class ErrorDisplay;
class PictureBox;
class PicturePreparer;

// One photograph enlarged, "Detajl", as the quiz window shows one: maximised, shrunk to fit and
// centred. The review has no full-size image, so the file is read again, on a worker. The wheel,
// +, - and 0 zoom it up to its full resolution and back, a drag or the arrows pan it. A click on
// the photograph, Escape or the close button closes it; the window that opened it has the focus
// back where it was.
class EnlargedView : public FormWindow {
    Q_OBJECT

public:
    EnlargedView(ErrorDisplay& errors, QWidget& owner);
    ~EnlargedView() override;

    PictureBox* Image1 = nullptr;

    // Shows the photograph in file once it is read; a file that cannot be read now is told as
    // the quiz window tells it, and the view closes.
    void showPhotograph(const std::filesystem::path& file);
    // Whether the photograph is still being read.
    bool loading() const;

signals:
    void photographShown();

protected:
    QAbstractButton* defaultButton() const override { return nullptr; }
    bool keyAction(QWidget& receiver, int key) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void leave();

    ErrorDisplay& errors_;
    QWidget& owner_;
    PicturePreparer* preparer_ = nullptr;
    bool loading_ = false;
};

} // namespace kvetlor
