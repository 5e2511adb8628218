#include "i18n.h"
#include "presetpicturecache.h"
#include "presetpictureloader.h"

#include <QBuffer>
#include <QDirIterator>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <csignal>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray Jpeg(const QImage &picture, int quality = 85) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", quality);
    return bytes;
}

// A small picture in two colours, top and bottom, that tells one store from another.
QByteArray TwoColourJpeg(const QColor &top, const QColor &bottom) {
    QImage picture(64, 36, QImage::Format_RGB32);
    picture.fill(top);
    QPainter(&picture).fillRect(0, 18, 64, 18, bottom);
    return Jpeg(picture);
}

// Noise does not compress: a JPEG well above 64 KiB.
QByteArray OversizedJpeg() {
    QImage picture(300, 300, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, random.generate());
    return Jpeg(picture, 95);
}

// A small JPEG whose frame header claims 8000 x 8000 pixels.
QByteArray HugeClaimJpeg() {
    QByteArray bytes = TwoColourJpeg(Qt::red, Qt::green);
    const qsizetype frame = bytes.indexOf("\xFF\xC0");
    bytes[frame + 5] = char(8000 >> 8);
    bytes[frame + 6] = char(8000 & 0xFF);
    bytes[frame + 7] = char(8000 >> 8);
    bytes[frame + 8] = char(8000 & 0xFF);
    return bytes;
}

QByteArray Png() {
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

QImage Decoded(const QByteArray &jpeg) {
    return QImage::fromData(jpeg, "JPEG");
}

// Every file below the folder, relative to it.
QStringList FilesBelow(const QString &folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    return files;
}

// Writes beyond the given size fail with EFBIG while it lives, as on a full disk.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &FOld);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = FOld;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }
    TFileSizeLimit(const TFileSizeLimit &) = delete;
    TFileSizeLimit &operator=(const TFileSizeLimit &) = delete;

private:
    rlimit FOld{};
    void (*FOldHandler)(int) = nullptr;
};

} // namespace

class TestPresetPictures : public QObject {
    Q_OBJECT

private slots:
    void init();
    void roundTrip_data();
    void roundTrip();
    void refusedStoreKeepsOld_data();
    void refusedStoreKeepsOld();
    void failedWriteKeepsOld();
    void corruptFileIgnored_data();
    void corruptFileIgnored();
    void hostStaysInsideRoot_data();
    void hostStaysInsideRoot();
    void hostsApart_data();
    void hostsApart();
    void forget();
    void loaderAnswersTheNewestRequest();

private:
    QString Root() const { return FDir->filePath(u"presets"_s); }

    std::unique_ptr<QTemporaryDir> FDir;
};

void TestPresetPictures::init() {
    SetLanguage(lngEN);
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

void TestPresetPictures::roundTrip_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("preset");
    QTest::newRow("first preset") << u"192.168.1.5"_s << 0;
    QTest::newRow("last preset") << u"192.168.1.5"_s << 254;
    QTest::newRow("with port") << u"10.0.0.2:8080"_s << 7;
    QTest::newRow("url") << u"http://[fe80::1]:81"_s << 12;
}

void TestPresetPictures::roundTrip() {
    QFETCH(QString, host);
    QFETCH(int, preset);
    const TPresetPictureCache cache(Root());
    const QByteArray jpeg = TwoColourJpeg(Qt::yellow, Qt::blue);
    QVERIFY(cache.Load(host, preset).isNull());
    const TPictureStoreResult result = cache.Store(host, preset, jpeg);
    QVERIFY2(result.Ok(), qPrintable(result.Error));
    QCOMPARE(cache.Load(host, preset), Decoded(jpeg));
    // A second cache on the same root, as at the next start.
    const QHash<int, QImage> all = TPresetPictureCache(Root()).LoadAll(host, {1, preset, 200});
    QCOMPARE(all.keys(), QList<int>({preset}));
    QCOMPARE(all.value(preset), Decoded(jpeg));
}

void TestPresetPictures::refusedStoreKeepsOld_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("preset");
    QTest::addColumn<QString>("error");
    const QString notJpeg = u"The picture is not a whole JPEG"_s;
    const QByteArray whole = TwoColourJpeg(Qt::red, Qt::green);
    QTest::newRow("over 64 KiB") << OversizedJpeg() << 3 << u"The picture is larger than 64 KiB"_s;
    QTest::newRow("png") << Png() << 3 << notJpeg;
    QTest::newRow("empty") << QByteArray() << 3 << notJpeg;
    QTest::newRow("cut off") << whole.first(whole.size() / 2) << 3 << notJpeg;
    QTest::newRow("jpeg head, no picture")
        << QByteArray("\xFF\xD8\xFF\xE0garbage\xFF\xD9") << 3 << notJpeg;
    QTest::newRow("claims 8000 x 8000") << HugeClaimJpeg() << 3 << notJpeg;
    QTest::newRow("preset above range") << whole << 255 << u"No preset 255"_s;
    QTest::newRow("preset below range") << whole << -1 << u"No preset -1"_s;
}

void TestPresetPictures::refusedStoreKeepsOld() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, preset);
    QFETCH(QString, error);
    QVERIFY(OversizedJpeg().size() > MaxPresetPictureBytes);
    const TPresetPictureCache cache(Root());
    const QByteArray old = TwoColourJpeg(Qt::yellow, Qt::blue);
    QVERIFY(cache.Store(u"192.168.1.5"_s, 3, old).Ok());
    QCOMPARE(cache.Store(u"192.168.1.5"_s, preset, bytes).Error, error);
    QCOMPARE(cache.Load(u"192.168.1.5"_s, 3), Decoded(old));
    QCOMPARE(FilesBelow(Root()).size(), 1);
}

void TestPresetPictures::failedWriteKeepsOld() {
    const TPresetPictureCache cache(Root());
    const QByteArray old = TwoColourJpeg(Qt::yellow, Qt::blue);
    QVERIFY(cache.Store(u"192.168.1.5"_s, 4, old).Ok());
    // A picture with detail, larger than the write that the limit lets through.
    QImage detailed(200, 120, QImage::Format_RGB32);
    QRandomGenerator random(3);
    for (int y = 0; y < detailed.height(); ++y)
        for (int x = 0; x < detailed.width(); ++x)
            detailed.setPixel(x, y, random.generate());
    const QByteArray newer = Jpeg(detailed, 60);
    QVERIFY(newer.size() > 8192 && newer.size() <= MaxPresetPictureBytes);
    TPictureStoreResult result;
    {
        const TFileSizeLimit limit(4096);
        result = cache.Store(u"192.168.1.5"_s, 4, newer);
    }
    QVERIFY2(result.Error.startsWith(u"Picture not saved: "_s), qPrintable(result.Error));
    QCOMPARE(cache.Load(u"192.168.1.5"_s, 4), Decoded(old));
    // No half-written file stays behind.
    QCOMPARE(FilesBelow(Root()).size(), 1);
    QVERIFY(cache.Store(u"192.168.1.5"_s, 4, newer).Ok());
    QCOMPARE(cache.Load(u"192.168.1.5"_s, 4), Decoded(newer));
}

void TestPresetPictures::corruptFileIgnored_data() {
    QTest::addColumn<QByteArray>("content");
    const QByteArray whole = TwoColourJpeg(Qt::red, Qt::green);
    QTest::newRow("cut off") << whole.first(whole.size() - 40);
    QTest::newRow("text") << QByteArray("not a picture\n");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("too large") << QByteArray(whole).insert(whole.size() - 2, OversizedJpeg());
}

void TestPresetPictures::corruptFileIgnored() {
    QFETCH(QByteArray, content);
    const TPresetPictureCache cache(Root());
    QVERIFY(cache.Store(u"192.168.1.5"_s, 5, TwoColourJpeg(Qt::yellow, Qt::blue)).Ok());
    QVERIFY(cache.Store(u"192.168.1.5"_s, 6, TwoColourJpeg(Qt::yellow, Qt::blue)).Ok());
    const QStringList files = FilesBelow(Root());
    const auto five = std::find_if(files.begin(), files.end(),
                                   [](const QString &file) { return file.endsWith(u"/5.jpg"); });
    QVERIFY(five != files.end());
    QFile file(QDir(Root()).filePath(*five));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
    file.close();
    QVERIFY(cache.Load(u"192.168.1.5"_s, 5).isNull());
    QCOMPARE(cache.LoadAll(u"192.168.1.5"_s, {5, 6}).keys(), QList<int>({6}));
    // A new picture replaces it.
    const QByteArray newer = TwoColourJpeg(Qt::white, Qt::black);
    QVERIFY(cache.Store(u"192.168.1.5"_s, 5, newer).Ok());
    QCOMPARE(cache.Load(u"192.168.1.5"_s, 5), Decoded(newer));
}

void TestPresetPictures::hostStaysInsideRoot_data() {
    QTest::addColumn<QString>("host");
    QTest::newRow("parent") << u"../../outside"_s;
    QTest::newRow("parent alone") << u".."_s;
    QTest::newRow("absolute") << u"/tmp/outside"_s;
    QTest::newRow("slashes") << u"a/b/c"_s;
    QTest::newRow("backslashes") << u"..\\..\\outside"_s;
    QTest::newRow("drive") << u"C:\\outside"_s;
    QTest::newRow("url with path") << u"http://10.0.0.2/../../outside"_s;
    QTest::newRow("empty") << QString();
    QTest::newRow("nul") << u"a\0b"_s;
    QTest::newRow("very long") << QString(5000, u'x');
}

void TestPresetPictures::hostStaysInsideRoot() {
    QFETCH(QString, host);
    const TPresetPictureCache cache(Root());
    const QByteArray jpeg = TwoColourJpeg(Qt::yellow, Qt::blue);
    QVERIFY(cache.Store(host, 9, jpeg).Ok());
    QCOMPARE(cache.Load(host, 9), Decoded(jpeg));
    // One file in all of the temporary folder, one folder below the root.
    const QStringList files = FilesBelow(FDir->path());
    QCOMPARE(files.size(), 1);
    QVERIFY2(
        QRegularExpression(u"^presets/[0-9a-f]{40}/9\\.jpg$"_s).match(files.first()).hasMatch(),
        qPrintable(files.first()));
}

void TestPresetPictures::hostsApart_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("shared");
    QTest::newRow("two addresses") << u"192.168.1.5"_s << u"192.168.1.6"_s << false;
    QTest::newRow("two ports") << u"10.0.0.2"_s << u"10.0.0.2:8080"_s << false;
    QTest::newRow("prefix") << u"10.0.0.2"_s << u"10.0.0.20"_s << false;
    QTest::newRow("http and https") << u"http://cam"_s << u"https://cam"_s << false;
    QTest::newRow("written as url") << u"10.0.0.2"_s << u"http://10.0.0.2/"_s << true;
    QTest::newRow("blanks and case") << u"Cam.Local"_s << u" cam.local "_s << true;
}

void TestPresetPictures::hostsApart() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, shared);
    const TPresetPictureCache cache(Root());
    const QByteArray firstJpeg = TwoColourJpeg(Qt::yellow, Qt::blue);
    QVERIFY(cache.Store(first, 2, firstJpeg).Ok());
    QCOMPARE(cache.Load(second, 2).isNull(), !shared);
    if (shared)
        return;
    const QByteArray secondJpeg = TwoColourJpeg(Qt::white, Qt::black);
    QVERIFY(cache.Store(second, 2, secondJpeg).Ok());
    QCOMPARE(cache.Load(first, 2), Decoded(firstJpeg));
    QCOMPARE(cache.Load(second, 2), Decoded(secondJpeg));
    QVERIFY(cache.Forget(second, 2));
    QCOMPARE(cache.Load(first, 2), Decoded(firstJpeg));
}

void TestPresetPictures::forget() {
    const TPresetPictureCache cache(Root());
    QVERIFY(cache.Store(u"192.168.1.5"_s, 1, TwoColourJpeg(Qt::yellow, Qt::blue)).Ok());
    QVERIFY(cache.Store(u"192.168.1.5"_s, 2, TwoColourJpeg(Qt::yellow, Qt::blue)).Ok());
    QVERIFY(cache.Forget(u"192.168.1.5"_s, 1));
    QVERIFY(cache.Load(u"192.168.1.5"_s, 1).isNull());
    QCOMPARE(cache.LoadAll(u"192.168.1.5"_s, {1, 2}).keys(), QList<int>({2}));
    // Nothing there is nothing left.
    QVERIFY(cache.Forget(u"192.168.1.5"_s, 1));
    QVERIFY(cache.Forget(u"192.168.1.5"_s, 77));
    QCOMPARE(FilesBelow(Root()).size(), 1);
}

// A camera switched to and away again before its many pictures are read: the
// last answer is the newest request's, whatever came before it.
void TestPresetPictures::loaderAnswersTheNewestRequest() {
    const TPresetPictureCache cache(Root());
    const QByteArray many = TwoColourJpeg(Qt::red, Qt::red);
    QList<int> presets;
    for (int preset = 0; preset < 60; ++preset) {
        QVERIFY(cache.Store(u"127.0.0.1:8001"_s, preset, many).Ok());
        presets.append(preset);
    }
    const QByteArray one = TwoColourJpeg(Qt::blue, Qt::blue);
    QVERIFY(cache.Store(u"127.0.0.1:8002"_s, 3, one).Ok());

    TPresetPictureLoader loader(Root());
    QList<quint64> tickets;
    QHash<int, QImage> last;
    connect(&loader, &TPresetPictureLoader::Loaded, this,
            [&](quint64 ticket, const QHash<int, QImage> &pictures) {
                tickets.append(ticket);
                last = pictures;
            });
    loader.Load(1, u"127.0.0.1:8001"_s, presets);
    loader.Load(2, u"127.0.0.1:8002"_s, {2, 3});
    QTRY_VERIFY(tickets.contains(2));
    QTest::qWait(100);
    QCOMPARE(tickets.last(), quint64(2));
    QCOMPARE(last.keys(), QList<int>({3}));
    QCOMPARE(last.value(3), Decoded(one));
}

QTEST_GUILESS_MAIN(TestPresetPictures)
#include "tst_presetpictures.moc"
