#pragma once

#include <QObject>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class TestConfig : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // tst_layout.cpp
    void readText_data();
    void readText();
    void readInteger_data();
    void readInteger();
    void readFlag_data();
    void readFlag();
    void sectionHasKeys_data();
    void sectionHasKeys();
    void write_data();
    void write();
    void blanksGoneAfterReparse();
    void byteOrderMark_data();
    void byteOrderMark();
    void firstStart();
    void sectionOrder_data();
    void sectionOrder();
    void dateTime_data();
    void dateTime();
    void withoutTimeZone_data();
    void withoutTimeZone();

    // tst_roundtrip.cpp
    void roundTrip();

    // tst_files.cpp
    void openCreatesNothing();
    void releaseWritesNothing();
    void handEditKeptAtNextWrite();
    void twoWriters();
    void twoProcessesUnderLock();
    void updateIsOneReplacement();
    void failedUpdateChangesNothing();
    void fullDiskKeepsOldFile();
    void directoryCannotBeCreated();
    void fileCannotBeWritten();
    void readOnlyDirectory();
    void fileCannotBeRead();
    void killedWriteLeavesWholeFile();
    void refusedFiles_data();
    void refusedFiles();
    void linkToFileStaysLink();
    void configDirectoryFollowsXdg();
    void configDirectorySeam_data();
    void configDirectorySeam();
    void forceDirectories();

    // tst_cameras.cpp
    void oneCameraFileUnchanged();
    void oneCameraWritesTodaysKeys();
    void sixteenCamerasRoundTrip();
    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void handAddedCamera();
    void removedCameraErased();
    void severalCamerasReadTheOldWay();
    void selectedCamera_data();
    void selectedCamera();
    void nestedUpdateJoinsOuter();
    void camerasNotWritten();
    void morePresetsRoundTrip();
    void morePresetsDefaultToNoButton();
    void reservedPresetSectionsLeftAlone();

    // tst_keys.cpp
    void emptyFileReadsDefaults();
    void outOfRangeClamps_data();
    void outOfRangeClamps();
    void batchReportsOnce();
    void failureWords_data();
    void failureWords();

    // tst_remote.cpp
    void remoteRead_data();
    void remoteRead();
    void remoteWrite_data();
    void remoteWrite();

    // tst_tallykeys.cpp
    void tallyDefaults();
    void tallyValues_data();
    void tallyValues();
    void tallyWritesOnlyWhatDiffers();
    void tallyFollowsItsCamera();
    void sourceList_data();
    void sourceList();

private:
    QString Path(const QString &name) const;
    void WriteFile(const QString &name, const QByteArray &bytes) const;
    QByteArray ReadFile(const QString &name) const;

    std::unique_ptr<QTemporaryDir> FDir;
};

// "\n" replaced by the platform's line break: the form every written file has.
QByteArray Lines(const QByteArray &text);

// Runs body in a forked child (as nobody when asked and started as root) and
// gives its exit status, ChildCouldNotStart when it did not get that far.
// Only the child gives up its rights, so the rest of the tests can still reach
// a build tree that only root may enter.
inline constexpr int ChildCouldNotStart = 125;
int RunInChild(const std::function<int()> &body, bool asNobody);
