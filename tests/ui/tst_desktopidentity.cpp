// The running program on a real X server carries its desktop entry's identity:
// the window's WM_CLASS is the entry's StartupWMClass and its _NET_WM_ICON is
// the entry's icon. The test runs its own Xvfb; without one it is skipped.

#include "x11testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

const int FirstDisplay = 71;
const int LastDisplay = 98;
const int WaitMs = 30000; // a ThreadSanitizer build starts slowly

// The key's value in the desktop entry, which has the one group.
QString EntryValue(const QString &key) {
    QFile entry(QStringLiteral(DESKTOP_ENTRY));
    if (!entry.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    while (!entry.atEnd()) {
        const QString line = QString::fromUtf8(entry.readLine()).trimmed();
        if (line.startsWith(key + u'='))
            return line.mid(key.size() + 1);
    }
    return {};
}

// The whole value of a window's property; empty when it is not set.
QByteArray Property(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property,
                    xcb_atom_t type) {
    const TReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            connection,
            xcb_get_property(connection, false, window, property, type, 0, UINT32_MAX / 4),
            nullptr),
        &std::free);
    if (!reply)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

xcb_atom_t Atom(xcb_connection_t *connection, const char *name) {
    const TReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, false, uint16_t(strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

struct TShownWindow {
    xcb_window_t Id = XCB_WINDOW_NONE;
    QByteArray WmClass; // instance and class, each ended by a NUL
};

// The mapped top-level windows that carry WM_CLASS; no window manager reparents them.
QList<TShownWindow> ShownWindows(xcb_connection_t *connection) {
    QList<TShownWindow> windows;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const TReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr), &std::free);
    if (!tree)
        return windows;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const TReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, children[i]), nullptr),
            &std::free);
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        const QByteArray wmClass =
            Property(connection, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
        if (!wmClass.isEmpty())
            windows.append({children[i], wmClass});
    }
    return windows;
}

// The images of _NET_WM_ICON: per size its width, its height, then its
// pixels, each one ARGB cardinal.
std::optional<QList<QImage>> IconImages(const QByteArray &property) {
    QList<quint32> values(property.size() / 4);
    memcpy(values.data(), property.constData(), values.size() * 4);
    QList<QImage> images;
    for (qsizetype at = 0; at < values.size();) {
        if (at + 2 > values.size())
            return std::nullopt;
        const qsizetype width = values[at], height = values[at + 1];
        if (width <= 0 || height <= 0 || width * height > values.size() - at - 2)
            return std::nullopt;
        QImage image(int(width), int(height), QImage::Format_ARGB32);
        memcpy(image.bits(), values.constData() + at + 2, width * height * 4);
        images.append(image);
        at += 2 + width * height;
    }
    return images;
}

// The entry's SVG icon rendered at the image's size by the SVG renderer itself.
QImage Expected(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer svg(u"%1/%2.svg"_s.arg(QStringLiteral(PACKAGING_DIR), EntryValue(u"Icon"_s)));
    QPainter painter(&image);
    svg.render(&painter, QRectF(QPointF(), size));
    return image;
}

// The largest difference of any channel between the two images, premultiplied.
int Difference(const QImage &shown, const QImage &expected) {
    const QImage a = shown.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest =
                std::max({largest, std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                          std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

} // namespace

class TestDesktopIdentity : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void windowClassIsTheEntrys();
    void windowIconIsTheEntrys();

private:
    std::unique_ptr<TXvfb> FServer;
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> FConnection{nullptr,
                                                                             &xcb_disconnect};
    QTemporaryDir FHome;
    QTcpServer FCamera; // listens and never answers: nothing is sent to any camera
    QProcess FTellvane;
    TShownWindow FWindow;
    QByteArray FIcon;
};

void TestDesktopIdentity::initTestCase() {
    FServer = std::make_unique<TXvfb>(FirstDisplay, LastDisplay);
    if (FServer->Display().isEmpty())
        QSKIP("no Xvfb could be started on displays :71 to :98");
    FConnection.reset(xcb_connect(qPrintable(FServer->Display()), nullptr));
    QVERIFY(!xcb_connection_has_error(FConnection.get()));

    QVERIFY(FHome.isValid());
    QVERIFY(FCamera.listen(QHostAddress::LocalHost, 0));
    QVERIFY(QDir(FHome.path()).mkpath(u"config/Tellvane"_s));
    QFile config(FHome.path() + u"/config/Tellvane/config.ini"_s);
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("[camera]\nhost=127.0.0.1:" + QByteArray::number(FCamera.serverPort()) +
                 "\n[controller]\nenabled=0\n");
    config.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"WAYLAND_DISPLAY"_s);
    environment.insert(u"DISPLAY"_s, FServer->Display());
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    environment.insert(u"HOME"_s, FHome.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, FHome.path() + u"/config"_s);
    // Qt's X connection reads events on a thread of its own, in an
    // uninstrumented library.
    environment.insert(u"TSAN_OPTIONS"_s, environment.value(u"TSAN_OPTIONS"_s) +
                                              u" ignore_noninstrumented_modules=1"_s);
    FTellvane.setProcessEnvironment(environment);
    FTellvane.setProcessChannelMode(QProcess::ForwardedChannels);
    FTellvane.start(QStringLiteral(TELLVANE_PATH), QStringList());
    QVERIFY(FTellvane.waitForStarted());

    // The icon comes after the first frame; both are waited for.
    const xcb_atom_t netWmIcon = Atom(FConnection.get(), "_NET_WM_ICON");
    QVERIFY(netWmIcon != XCB_ATOM_NONE);
    QElapsedTimer waited;
    waited.start();
    while (FIcon.isEmpty() && FTellvane.state() == QProcess::Running && waited.elapsed() < WaitMs) {
        const QList<TShownWindow> windows = ShownWindows(FConnection.get());
        if (windows.size() == 1) {
            FWindow = windows.constFirst();
            FIcon = Property(FConnection.get(), FWindow.Id, netWmIcon, XCB_ATOM_CARDINAL);
        }
        QTest::qWait(50);
    }
    QVERIFY2(FWindow.Id != XCB_WINDOW_NONE, "Tellvane showed no window");
    QVERIFY2(!FIcon.isEmpty(), "Tellvane's window got no _NET_WM_ICON");
}

void TestDesktopIdentity::cleanupTestCase() {
    FTellvane.terminate();
    if (!FTellvane.waitForFinished(5000)) {
        FTellvane.kill();
        FTellvane.waitForFinished(5000);
    }
    FConnection.reset();
    FServer.reset();
}

void TestDesktopIdentity::windowClassIsTheEntrys() {
    // Task bars find the entry by the window's class; its instance is the program.
    QCOMPARE(EntryValue(u"StartupWMClass"_s), u"Tellvane"_s);
    QCOMPARE(FWindow.WmClass, EntryValue(u"Exec"_s).toUtf8() + '\0' +
                                  EntryValue(u"StartupWMClass"_s).toUtf8() + '\0');
}

void TestDesktopIdentity::windowIconIsTheEntrys() {
    const std::optional<QList<QImage>> images = IconImages(FIcon);
    QVERIFY2(images && !images->isEmpty(), "_NET_WM_ICON is not a list of images");
    int largest = 0;
    for (const QImage &image : *images) {
        QCOMPARE(image.width(), image.height());
        // Recorded and replayed, the drawing is the SVG renderer's own, up to rounding.
        QVERIFY2(Difference(image, Expected(image.size())) <= 2,
                 qPrintable(u"the %1-pixel icon is not the entry's"_s.arg(image.width())));
        largest = std::max(largest, image.width());
    }
    // Large enough for a dock without scaling up.
    QVERIFY(largest >= 64);
}

QTEST_GUILESS_MAIN(TestDesktopIdentity)
#include "tst_desktopidentity.moc"
