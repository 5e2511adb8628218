// Renders the main window and the settings dialog in every language to PNG
// files, as a person would see them, for the documentation and for review.

#include "application.h"
#include "cameraconfig.h"
#include "formMain.h"
#include "formSettings.h"
#include "i18n.h"
#include "inifile.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Port 9 (discard) on loopback: the windows are only looked at, nothing is pressed.
const QByteArray QuietHost = "127.0.0.1:9";

bool Save(QWidget *widget, const QString &path) {
    QTest::qWait(50);
    if (!widget->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char **argv) {
    TApplication application(argc, argv);
    QApplication::setApplicationName(u"Tellvane"_s);
    QCommandLineParser parser;
    parser.addPositionalArgument(u"directory"_s, u"Where the PNG files go."_s);
    parser.addOption({u"suffix"_s, u"Appended to every file name."_s, u"text"_s});
    parser.addHelpOption();
    parser.process(application);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(1);
    const QString directory = parser.positionalArguments().first();
    const QString suffix = parser.value(u"suffix"_s);
    QDir().mkpath(directory);

    bool ok = true;
    for (const char *code : {"de", "en", "pl"}) {
        QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        QDir().mkpath(home.path() + u"/Tellvane"_s);
        QFile config(home.path() + u"/Tellvane/config.ini"_s);
        if (!config.open(QIODevice::WriteOnly))
            return 1;
        config.write("[camera]\nhost=" + QuietHost + "\n[ui]\nlanguage=" + code + "\n");
        config.close();

        const QString name = QString::fromLatin1(code) + suffix + u".png"_s;
        auto form = std::make_unique<TMainForm>();
        form->move(40, 40);
        form->show();
        ok = Save(form.get(), directory + u"/main-"_s + name) && ok;

        TIniFile ini(config.fileName());
        TFormSettings dialog(form.get());
        dialog.LoadFromConfig(ini);
        QList<TCameraEntry> cameras;
        for (const TCameraConfig &camera : ReadCameras(ini))
            cameras.append({camera, QString(), false, int(cameras.size())});
        dialog.SetCameras(cameras, 0);
        dialog.show();
        ok = Save(&dialog, directory + u"/settings-"_s + name) && ok;
        dialog.hide();
    }
    return ok ? 0 : 1;
}
