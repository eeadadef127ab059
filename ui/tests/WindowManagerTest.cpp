// The windows under a real window manager (openbox), with real frames, the open list as a window
// of its own and a second X client as another program; tests/e2e/wm-session.sh runs this.
#include "pictures/PictureBox.h"
#include "quiz/Catalogue.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/tests/QuizWindows.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <optional>

using namespace kvetlor;
using namespace kvetlor::testing;

namespace {

// What xdotool prints, or nothing when it fails.
std::optional<QString> Xdotool(const QStringList& arguments) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    if (!xdotool.waitForFinished(10000) || xdotool.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(xdotool.readAllStandardOutput()).trimmed();
}

// Makes the window manager activate X window id, as a click on it would.
bool Activate(WId id) {
    return Xdotool(
               {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(id)})
        .has_value();
}

// Another program on the same display: a second X client with a window of its own.
class OtherProgram {
public:
    OtherProgram() {
        process_.start(QStringLiteral("xmessage"),
                       {QStringLiteral("-title"), QStringLiteral("Elsewhere"),
                        QStringLiteral("another program")});
        const QString found = Xdotool({QStringLiteral("search"), QStringLiteral("--sync"),
                                       QStringLiteral("--name"), QStringLiteral("^Elsewhere$")})
                                  .value_or(QString());
        id_ = found.section(QLatin1Char('\n'), 0, 0).toULongLong();
    }
    ~OtherProgram() {
        process_.kill();
        process_.waitForFinished();
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    bool activate() const { return id_ != 0 && Activate(id_); }

private:
    QProcess process_;
    WId id_ = 0;
};

} // namespace

class WindowManagerTest : public QObject {
    Q_OBJECT

    WindowsFixture f_;

private slots:
    void init() { f_.begin(); }
    void cleanup() { f_.end(); }

    void windowManager() {
        if (qEnvironmentVariableIsEmpty("KVETLOR_WM_SESSION"))
            QSKIP("needs a window manager: tests/e2e/wm-session.sh runs this");
        Windows& w = f_.make();
        OtherProgram other;
        auto* advanced = w.get<QRadioButton>(w.form2, "RadioButton2");
        auto* enlarged = w.get<PictureBox>(w.form2, "Image1");

        // Start window, then quiz window: an activation, which reads the level.
        QVERIFY(StartQuiz(w));
        QVERIFY(w.list()->isVisible());

        // Open with an entry chosen: below the box and as wide as it.
        w.list()->setCurrentIndex(8);
        w.list()->showPopup();
        QWidget* popup = w.list()->view()->window();
        QTRY_VERIFY(popup->isVisible());
        const QPoint below = w.list()->mapToGlobal(QPoint(0, w.list()->height()));
        QVERIFY2(qAbs(popup->geometry().top() - below.y()) <= 1,
                 qPrintable(
                     QStringLiteral("%1 against %2").arg(popup->geometry().top()).arg(below.y())));
        QCOMPARE(popup->geometry().left(), below.x());
        QCOMPARE(popup->width(), w.list()->width());
        w.list()->hidePopup();
        w.list()->setCurrentIndex(-1);

        // Quiz window, another program, quiz window: none; the level is not read again.
        advanced->setChecked(true);
        QVERIFY(other.activate());
        QTRY_VERIFY(!w.form1.isActiveWindow());
        QVERIFY(Activate(w.form1.winId()));
        QVERIFY(QTest::qWaitForWindowActive(&w.form1, testing::ActivationWait));
        QVERIFY(!w.form1.round().Advanced);

        // The picture view's box is as large as the maximised window's outer frame.
        QTest::mouseClick(w.box(PictureSet::Set0), Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowActive(&w.form2, testing::ActivationWait));
        QTRY_VERIFY(w.form2.isMaximized());
        QTRY_COMPARE(w.form2.frameGeometry(), w.form2.screen()->availableGeometry());
        QVERIFY(w.form2.frameGeometry() != w.form2.geometry());
        QTRY_COMPARE(enlarged->size(), w.form2.frameGeometry().size());

        // Start window, another program, quiz window: an activation, as if straight from the
        // start window; the picture view goes and the level is read.
        QVERIFY(other.activate());
        QTRY_VERIFY(!w.form2.isActiveWindow());
        QVERIFY(Activate(w.form1.winId()));
        QTRY_VERIFY(!w.form2.isVisible());
        QVERIFY(w.form1.round().Advanced);
        QVERIFY(w.edit()->isVisible());

        // The result panel's outer size, frame included.
        QVERIFY(FinishRound(w));
        QVERIFY(QTest::qWaitForWindowActive(&w.form2, testing::ActivationWait));
        QTRY_COMPARE(w.form2.frameGeometry().size(), QSize(392, 183));
        QVERIFY(w.form2.frameGeometry() != w.form2.geometry());
    }
};

QTEST_MAIN(WindowManagerTest)
#include "WindowManagerTest.moc"
