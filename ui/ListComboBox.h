#pragma once

#include <QComboBox>
#include <QElapsedTimer>
#include <QString>

class QKeyEvent;

namespace kvetlor {

// A drop-down list that only selects. Typed letters select the first entry that begins with them,
// case ignored; letters less than TypeAheadMs apart extend the search. Works on the open list too.
class ListComboBox : public QComboBox {
    Q_OBJECT

public:
    static constexpr int TypeAheadMs = 500;

    explicit ListComboBox(QWidget* parent = nullptr);
    void setRowHeight(int height);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The row the typed text leads to, or -1; false when the key is no part of a search.
    bool typeAhead(const QKeyEvent& event, int& row);

    QString typed_;
    QElapsedTimer sinceLastKey_;
};

} // namespace kvetlor
