#pragma once
// The fallback theme's pictures compiled into the library as raw pixels (generated at build time
// from the installed theme by tools/PictureCacheGen.cpp), so that drawing a toolbar's pictures
// reads no file and loads none of Qt's image-format plug-ins, which its image reader would load
// all of for a single PNG file.

#include <QIcon>

#include "FlowCoreGui/Pictures.h"

namespace FlowGui {

// One image of a picture in the theme: a file of one of the theme's folders of fixed size.
struct SCachedPictureImage {
    int picture;                 // the EPicture
    int folderSize;              // the folder's "Size"
    int width;
    int height;
    int format;                  // QImage::Format of the pixels, 32 bits deep
    const unsigned char* pixels; // rows of width * 4 bytes
};

// The generated table and its length; the images of one picture follow each other in the
// order of the theme's folders.
extern const SCachedPictureImage kCachedPictureImages[];
extern const int kCachedPictureImageCount;
// The name of the theme the table was made from ("Adwaita"); empty when the build found none.
extern const char* const kCachedPictureTheme;

// The picture drawn from the table, the same pixels as the theme's look-up gives at a device
// pixel ratio of 1 (other ratios are passed to the theme); a null icon when the table lacks it.
QIcon CachedPictureIcon(EPicture picture, const char* iconName);

} // namespace FlowGui
