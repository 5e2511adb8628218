#include "picturestream.h"
#include "decodermodule.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

#include <mutex>

using namespace Qt::StringLiterals;

namespace {
struct TDecoderModule {
    TCreatePictureStream Create = nullptr;
    QString Error;
};

// Once per process; the module stays loaded, as FFmpeg keeps state in it.
const TDecoderModule &DecoderModule() {
    static TDecoderModule module;
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        const QStringList paths = {QCoreApplication::applicationDirPath() + u'/' +
                                       QStringLiteral(TELLVANE_LIVEPICTURE_INSTALLED_MODULE),
                                   QStringLiteral(TELLVANE_LIVEPICTURE_BUILT_MODULE)};
        for (const QString &path : paths) {
            if (!QFileInfo::exists(path))
                continue;
            // Never unloaded: the library object may go, the mapping stays.
            QLibrary library(path);
            if (!library.load()) {
                module.Error = library.errorString();
                return;
            }
            module.Create =
                reinterpret_cast<TCreatePictureStream>(library.resolve(kCreatePictureStream));
            if (!module.Create)
                module.Error = library.errorString();
            return;
        }
        module.Error = u"No picture decoder module in "_s + paths.join(u", "_s);
    });
    return module;
}
} // namespace

std::unique_ptr<TPictureStream> MakePictureStream(TPictureNotify notify, QString *error) {
    const TDecoderModule &module = DecoderModule();
    if (!module.Create) {
        if (error)
            *error = module.Error;
        return nullptr;
    }
    return std::unique_ptr<TPictureStream>(module.Create(std::move(notify)));
}
