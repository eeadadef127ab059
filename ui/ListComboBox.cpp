#include "ui/ListComboBox.h"

#include "ui/Accessibility.h"
#include "ui/FormWindow.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QStyledItemDelegate>

namespace kvetlor {

namespace {

// Rows of the designer's height, at the scale of the list's window.
class FixedRowDelegate : public QStyledItemDelegate {
public:
    FixedRowDelegate(int height, ListComboBox& list)
        : QStyledItemDelegate(&list)
        , height_(height)
        , list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(Scaled(height_, LayoutScaleOf(list_)));
        return size;
    }

private:
    int height_;
    ListComboBox& list_;
};

} // namespace

ListComboBox::ListComboBox(QWidget* parent)
    : QComboBox(parent) {
    setEditable(false);
    view()->installEventFilter(this);
    // An emptied list (the next question) starts a new search, however soon the next letter.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int row) {
        if (row < 0)
            typed_.clear();
    });
}

void ListComboBox::setRowHeight(int height) {
    setItemDelegate(new FixedRowDelegate(height, *this));
}

bool ListComboBox::typeAhead(const QKeyEvent& event, int& row) {
    const QString text = event.text();
    if (text.isEmpty() || !text.at(0).isPrint() ||
        (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    const bool extending =
        !typed_.isEmpty() && sinceLastKey_.isValid() && sinceLastKey_.elapsed() < TypeAheadMs;
    // A space only counts inside a search; on its own it keeps its usual meaning.
    if (!extending && text.at(0).isSpace())
        return false;
    typed_ = extending ? typed_ + text : text;
    sinceLastKey_.start();
    row = -1;
    for (int i = 0; i < count(); ++i)
        if (itemText(i).startsWith(typed_, Qt::CaseInsensitive)) {
            row = i;
            break;
        }
    return true;
}

void ListComboBox::keyPressEvent(QKeyEvent* event) {
    const int before = currentIndex();
    int row = -1;
    if (typeAhead(*event, row)) {
        if (row >= 0)
            setCurrentIndex(row);
        event->accept();
    } else {
        QComboBox::keyPressEvent(event);
    }
    // The closed list's change of name is told by no event Orca reads out. The open list's
    // rows have the focus and are read as it moves.
    if (currentIndex() != before && currentIndex() >= 0 && !view()->isVisible())
        Announce(*this, currentText());
}

bool ListComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view() && event->type() == QEvent::KeyPress) {
        int row = -1;
        if (typeAhead(static_cast<const QKeyEvent&>(*event), row)) {
            if (row >= 0)
                view()->setCurrentIndex(model()->index(row, modelColumn(), rootModelIndex()));
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

} // namespace kvetlor
