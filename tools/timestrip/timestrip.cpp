#include "timestrip.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <chrono>

namespace {

constexpr int KColumns = 22;
constexpr int KRows = 2;
constexpr int KCells = KColumns * KRows;
constexpr std::array<bool, 4> KStart{true, false, true, true};
constexpr int KDataBits = 32;

// Where the strip goes in an image of this size; block 0 if it does not fit.
struct TLayout {
    int Block = 0;
    int Top = 0;
};

TLayout Layout(const QSize &size) {
    const int block = std::max(8, size.height() / 45 / 8 * 8);
    // A block's margin below: clear of the partial macroblock row at 360
    // lines, and the same place in a frame scaled by two.
    const int top = size.height() - (KRows + 1) * block;
    if (size.width() < KColumns * block || top < 0)
        return {};
    return {block, top};
}

QRect Cell(const TLayout &layout, int index) {
    const int row = index / KColumns;
    const int column = index % KColumns;
    return {column * layout.Block, layout.Top + row * layout.Block, layout.Block, layout.Block};
}

quint8 Crc8(quint32 value) {
    quint8 crc = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        crc ^= quint8(value >> shift);
        for (int bit = 0; bit < 8; ++bit)
            crc = quint8((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

std::array<bool, KCells> Encode(quint32 ms) {
    std::array<bool, KCells> cells{};
    int at = 0;
    for (const bool start : KStart)
        cells[at++] = start;
    for (int bit = KDataBits - 1; bit >= 0; --bit)
        cells[at++] = (ms >> bit) & 1;
    const quint8 crc = Crc8(ms);
    for (int bit = 7; bit >= 0; --bit)
        cells[at++] = (crc >> bit) & 1;
    return cells;
}

} // namespace

quint32 TimeStripNow() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return quint32(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void DrawTimeStrip(QImage &image, quint32 ms) {
    const TLayout layout = Layout(image.size());
    if (layout.Block == 0)
        return;
    const std::array<bool, KCells> cells = Encode(ms);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (int i = 0; i < KCells; ++i)
        painter.fillRect(Cell(layout, i), cells[i] ? Qt::white : Qt::black);
}

std::optional<quint32> ReadTimeStrip(const QImage &image) {
    const TLayout layout = Layout(image.size());
    if (layout.Block == 0)
        return std::nullopt;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::array<bool, KCells> cells{};
    for (int i = 0; i < KCells; ++i) {
        // The block's middle only: coding smears its edges into the scene.
        const QRect middle = Cell(layout, i).adjusted(layout.Block / 4, layout.Block / 4,
                                                      -layout.Block / 4, -layout.Block / 4);
        int sum = 0;
        for (int y = middle.top(); y <= middle.bottom(); ++y)
            for (int x = middle.left(); x <= middle.right(); ++x)
                sum += qGray(rgb.pixel(x, y));
        const int mean = sum / (middle.width() * middle.height());
        // Neither clearly black nor clearly white: a scene, not a strip.
        if (mean > 64 && mean < 192)
            return std::nullopt;
        cells[i] = mean >= 192;
    }
    quint32 ms = 0;
    for (int bit = 0; bit < KDataBits; ++bit)
        ms = (ms << 1) | quint32(cells[KStart.size() + bit]);
    if (cells != Encode(ms))
        return std::nullopt;
    return ms;
}
