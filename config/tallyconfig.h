#pragma once

#include "settings.h"

#include <QString>
#include <QStringList>

enum class TTslTransport { Udp, Tcp, Both };
// Which of a display's two tally lamps tells program.
enum class TTslProgramSide { Left, Right };

// [tally]: where tally comes from. The defaults open nothing.
struct TTallySettings {
    QString ObsHost; // empty: no OBS
    int ObsPort = 4455;
    int TslPort = 0; // 0: no TSL
    TTslTransport TslTransport = TTslTransport::Both;
    TTslProgramSide TslProgram = TTslProgramSide::Left;

    friend bool operator==(const TTallySettings &, const TTallySettings &) = default;
};

// [cameraN.tally] ([camera.tally] for camera 1): what a camera answers to.
struct TCameraTally {
    QStringList Sources; // the OBS sources that show it
    int TslIndex = 0;    // 0: none
    int TslScreen = 0;

    friend bool operator==(const TCameraTally &, const TCameraTally &) = default;
};

// Missing keys and values that are none of the choices give the defaults.
TTallySettings ReadTallySettings(const TIniFile &ini);
// Only keys that differ from the defaults or are in the file already: a file
// without tally stays as it is.
void WriteTallySettings(TSettingsBatch &batch, const TTallySettings &settings);
TWriteResult WriteTallySettings(TIniFile &ini, const TTallySettings &settings);

QString CameraTallySection(int number);
TCameraTally ReadCameraTally(const TIniFile &ini, int number);
// As WriteTallySettings; part of the cameras' batch (cameraconfig.h).
void WriteCameraTally(TSettingsBatch &batch, int number, const TCameraTally &tally);

// A list of names as one value: separated by commas, blanks around each name
// dropped, a backslash taking the next character as it is (a comma or a blank
// inside a name, a backslash). Empty names are dropped; a name keeps its
// first place only.
QStringList TallySourceList(QStringView stored);
// What TallySourceList reads back as names, empty ones dropped.
QString TallySourceListText(const QStringList &names);
