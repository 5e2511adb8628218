// Records an SVG image as a QPicture on its view box, so that the application
// replays vector images with QtGui alone: no SVG parser or icon plugin at run time.
#include <QFile>
#include <QPainter>
#include <QPicture>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char *argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IMAGE.svg PICTURE\n", argv[0]);
        return 2;
    }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "%s: not a valid SVG image\n", argv[1]);
        return 1;
    }
    QPicture picture;
    // Saved as the picture's bounds, so that the replay scales the view box,
    // not the ink, and the images keep their sizes relative to each other.
    picture.setBoundingRect(svg.viewBoxF().toAlignedRect());
    QPainter painter(&picture);
    svg.render(&painter, svg.viewBoxF());
    painter.end();
    if (!picture.save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "%s: cannot write\n", argv[2]);
        return 1;
    }
    return 0;
}
