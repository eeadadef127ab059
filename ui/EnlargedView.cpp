/*
 * Shows one photograph at a time in a window that is hidden and used again, not destroyed.
 * showPhotograph hands the file to the preparer, whose pictureTaken signal later fills the picture
 * box or reports the failure. A click, a closing key, the close button and a failed read all go
 * through leave, and the hideEvent it causes releases the picture and drops a read still under
 * way.
 */
#include "ui/EnlargedView.h"

#include "pictures/PictureBox.h"
#include "pictures/PicturePreparer.h"
#include "ui/Accessibility.h"
#include "ui/ErrorDisplay.h"

#include <QCloseEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QScreen>

namespace kvetlor {

EnlargedView::EnlargedView(ErrorDisplay& errors, QWidget& owner)
    : FormWindow(QStringLiteral("Detajl"), QSize(386, 157), &owner)
    , errors_(errors)
    , owner_(owner)
    , preparer_(new PicturePreparer(this)) {
    setObjectName(QStringLiteral("EnlargedView"));
    setWindowModality(Qt::WindowModal);
    Image1 = new PictureBox(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    NameControl(*Image1, QStringLiteral("Zvětšená fotografie"));
    Image1->setZoomable(true);
    connect(Image1, &PictureBox::zoomChanged, this,
            [this](int percent) { Announce(*Image1, ZoomText(percent)); });
    connect(Image1, &PictureBox::clicked, this, &EnlargedView::leave);
    connect(Image1, &PictureBox::decodeFailed, this,
            [this](const QString& message) { errors_.report(message); });
    connect(preparer_, &PicturePreparer::pictureTaken, this,
            [this](std::size_t, const PreparedPicture& prepared) {
                // Cleared before leave, whose hideEvent would otherwise take the read for
                // unfinished and cancel it.
                loading_ = false;
                if (prepared.loadError) {
                    leave();
                    errors_.report(QString::fromUtf8(prepared.loadError->c_str()));
                    return;
                }
                Image1->setPicture(prepared.picture, prepared.upright);
                emit photographShown();
            });
}

EnlargedView::~EnlargedView() = default;

// Returns before the photograph is there: the window opens with an empty box. The fixed size from
// FormWindow is released first, or the window could not grow to fill the screen.
void EnlargedView::showPhotograph(const std::filesystem::path& file) {
    // Maximised before it is mapped, as the quiz window's picture view is.
    releaseSize();
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    Image1->clear();
    loading_ = true;
    // Decoded for the screen it fills, never at full size.
    const QScreen* shownOn = screen();
    const QSize area = shownOn != nullptr ? shownOn->availableGeometry().size() : QSize();
    preparer_->take(
        std::vector<PictureRequest>{{file,
                                     {area.width(), area.height()},
                                     shownOn != nullptr ? shownOn->devicePixelRatio() : 1.0}});
    show();
    raise();
    activateWindow();
}

bool EnlargedView::loading() const {
    return loading_;
}

void EnlargedView::leave() {
    hide();
    owner_.activateWindow();
}

bool EnlargedView::keyAction(QWidget& /*receiver*/, int key) {
    // Escape or Enter closes it, as in the quiz's own enlarged view.
    if (key == Qt::Key_Space)
        return false;
    leave();
    return true;
}

// The close is refused and turned into a hide, so the window can serve the next showPhotograph.
void EnlargedView::closeEvent(QCloseEvent* event) {
    event->ignore();
    leave();
}

void EnlargedView::hideEvent(QHideEvent* event) {
    FormWindow::hideEvent(event);
    // A spontaneous hide comes from the window system, as when the window is minimised; the
    // picture stays, since the window can come back without showPhotograph.
    if (event->spontaneous())
        return;
    // The full-size image goes with the view, freed off this thread; a read still under way is
    // no longer wanted.
    if (loading_) {
        loading_ = false;
        preparer_->take(std::vector<PictureRequest>{});
    }
    // The images are handed over before clear empties the box.
    preparer_->release({Image1->picture()}, {Image1->takeUpright()});
    Image1->clear();
}

void EnlargedView::keyPressEvent(QKeyEvent* event) {
    // The zoom gets the key first; only one it does not use goes on to FormWindow.
    if (Image1->zoomKey(event->key()))
        event->accept();
    else
        FormWindow::keyPressEvent(event);
}

// No layout manages the box, so it is fitted to the window at each change of size.
void EnlargedView::resizeEvent(QResizeEvent* event) {
    FormWindow::resizeEvent(event);
    Image1->setGeometry(rect());
}

} // namespace kvetlor
