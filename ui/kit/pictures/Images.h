#pragma once

#include <QPixmap>
#include <QString>

namespace kelvo {

// Pictures by name: the PNG files of resources/images, compiled into the program.
class Images {
  public:
    // The picture of that name (".png" is added unless the name has it); a null pixmap
    // when there is none, which is logged once per name.
    static QPixmap loadImage(const QString& name);
    static bool exists(const QString& name);
};

}  // namespace kelvo
