#include "tallyconfig.h"

#include "cameraconfig.h"
#include "initext.h"

using namespace Qt::Literals::StringLiterals;

namespace {

bool IsBlank(QChar c) {
    return c.unicode() <= u' ';
}

// A key written only when it says something new: a file that never had it keeps its bytes.
template <typename T, typename V>
void PutChanged(TSettingsBatch &batch, const TSetting<T> &setting, const V &value) {
    const bool stored = batch.Ini().HasKey(setting.Section, setting.Key);
    if (stored ? ReadSetting(batch.Ini(), setting) == value : value == setting.Default)
        return;
    batch.Write(setting, value);
}

void PutChanged(TSettingsBatch &batch, const TSetting<QString> &setting, const QString &value) {
    const bool stored = batch.Ini().HasKey(setting.Section, setting.Key);
    if (stored ? ReadSetting(batch.Ini(), setting) == value : value == setting.Default)
        return;
    batch.WriteString(setting.Section, setting.Key, IniQuoted(value));
}

QString TransportName(TTslTransport transport) {
    switch (transport) {
    case TTslTransport::Udp:
        return u"udp"_s;
    case TTslTransport::Tcp:
        return u"tcp"_s;
    case TTslTransport::Both:
        break;
    }
    return u"both"_s;
}

QString SideName(TTslProgramSide side) {
    return side == TTslProgramSide::Right ? u"right"_s : u"left"_s;
}

} // namespace

TTallySettings ReadTallySettings(const TIniFile &ini) {
    using namespace Settings;
    TTallySettings settings;
    settings.ObsHost = ReadSetting(ini, TallyObsHost).trimmed();
    settings.ObsPort = ReadSetting(ini, TallyObsPort);
    settings.TslPort = ReadSetting(ini, TallyTslPort);
    const QString transport = ReadSetting(ini, TallyTslTransport).trimmed();
    for (const TTslTransport known :
         {TTslTransport::Udp, TTslTransport::Tcp, TTslTransport::Both}) {
        if (transport.compare(TransportName(known), Qt::CaseInsensitive) == 0)
            settings.TslTransport = known;
    }
    const QString side = ReadSetting(ini, TallyTslProgram).trimmed();
    if (side.compare(SideName(TTslProgramSide::Right), Qt::CaseInsensitive) == 0)
        settings.TslProgram = TTslProgramSide::Right;
    return settings;
}

void WriteTallySettings(TSettingsBatch &batch, const TTallySettings &settings) {
    using namespace Settings;
    PutChanged(batch, TallyObsHost, settings.ObsHost);
    PutChanged(batch, TallyObsPort, settings.ObsPort);
    PutChanged(batch, TallyTslPort, settings.TslPort);
    PutChanged(batch, TallyTslTransport, TransportName(settings.TslTransport));
    PutChanged(batch, TallyTslProgram, SideName(settings.TslProgram));
}

TWriteResult WriteTallySettings(TIniFile &ini, const TTallySettings &settings) {
    return WriteBatch(ini, [&](TSettingsBatch &batch) { WriteTallySettings(batch, settings); });
}

QString CameraTallySection(int number) {
    return CameraSection(number) + Settings::CameraTallySection.mid(Settings::CameraSection.size());
}

TCameraTally ReadCameraTally(const TIniFile &ini, int number) {
    const QString section = CameraTallySection(number);
    TCameraTally tally;
    tally.Sources =
        TallySourceList(ReadSetting(ini, InSection(Settings::CameraTallySources, section)));
    tally.TslIndex = ReadSetting(ini, InSection(Settings::CameraTslIndex, section));
    tally.TslScreen = ReadSetting(ini, InSection(Settings::CameraTslScreen, section));
    return tally;
}

void WriteCameraTally(TSettingsBatch &batch, int number, const TCameraTally &tally) {
    const QString section = CameraTallySection(number);
    const TSetting<QString> sources = InSection(Settings::CameraTallySources, section);
    // The names as they read, so that a hand-written list keeps its line.
    const bool sameNames = TallySourceList(ReadSetting(batch.Ini(), sources)) ==
                           TallySourceList(TallySourceListText(tally.Sources));
    if (!sameNames)
        batch.WriteString(sources.Section, sources.Key,
                          IniQuoted(TallySourceListText(tally.Sources)));
    PutChanged(batch, InSection(Settings::CameraTslIndex, section), tally.TslIndex);
    PutChanged(batch, InSection(Settings::CameraTslScreen, section), tally.TslScreen);
}

QStringList TallySourceList(QStringView stored) {
    QStringList names;
    QString name;
    qsizetype kept = 0; // up to the last character that is no blank or was escaped
    const auto finish = [&] {
        name.truncate(kept);
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
        name.clear();
        kept = 0;
    };
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QChar c = stored[i];
        if (c == u'\\' && i + 1 < stored.size()) {
            name += stored[++i];
            kept = name.size();
        } else if (c == u',') {
            finish();
        } else if (!IsBlank(c) || kept > 0) {
            name += c;
            if (!IsBlank(c))
                kept = name.size();
        }
    }
    finish();
    return names;
}

QString TallySourceListText(const QStringList &names) {
    QStringList written;
    for (const QString &name : names) {
        if (name.isEmpty())
            continue;
        QString text;
        for (qsizetype i = 0; i < name.size(); ++i) {
            const QChar c = name[i];
            const bool atEnd = i == 0 || i == name.size() - 1;
            if (c == u'\\' || c == u',' || (atEnd && IsBlank(c)))
                text += u'\\';
            text += c;
        }
        written.append(text);
    }
    return written.join(u", "_s);
}
