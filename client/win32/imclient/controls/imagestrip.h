// A toolbar's picture strip: a BitmapImage of the language library with a
// given frame width, handed to toolbars as an image list.
#ifndef IMAGESTRIP_H
#define IMAGESTRIP_H

#include "bitmapimage.h"

class ImageStrip : public BitmapImage {
public:
    ImageStrip() {}
    ~ImageStrip() { Free(); }

    // Always 1; a missing bitmap leaves the strip empty.
    int Load(UINT bitmapId, int frameWidth)
    {
        LoadFromResources(bitmapId, false);
        SetFrameWidth(frameWidth);
        return 1;
    }
};

#endif
