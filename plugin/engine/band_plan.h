// How a TIFF page is cut into horizontal bands, from the page's displayed
// top to its displayed bottom, so that no band's bitmap holds much more than
// kBandTargetBytes.
#pragma once

#include "plugin/engine/page_geometry.h"
#include "plugin/engine/region_transform.h"

struct BandPlan {
  int bandCount = 0;       // n, at least two
  ASFixed bandExtent = 0;  // along the displayed vertical direction, fixed-point points
  ASFixed remainder = 0;   // extent of the extra band; 0 when there is none
  ASFixed startEdge = 0;   // the media box edge shown at the top
  int bandsDrawn() const { return remainder != 0 ? bandCount + 1 : bandCount; }
};

// Plans the bands of a page for a display of the given bits per pixel.
// Never raises.
BandPlan PlanBands(const PageGeometry& geometry, int displayBitsPerPixel);

// The page-space rectangle of band `index`; the extra band (index n)
// continues from the previous band's far edge. Never raises.
ASFixedRect BandRegion(const BandPlan& plan, const PageGeometry& geometry, int index, const ASFixedRect& previous);

// Where a band is drawn: its RegionTransform (its own bitmap of its own
// device size), with the matrix moved by less than a pixel down or up so
// that the band's first row is exactly row `rowsAbove` of the whole page's
// picture (`page`: the media box's RegionTransform). Each band's top edge
// lies between pixel rows where the page's picture has it; without the
// move a band would be drawn up to a pixel off and show a seam. Only the
// band's own offsets enter the matrix, so that no fixed-point pixel
// coordinate grows with the page. Never raises.
RegionPlacement PlaceBand(const ASFixedRect& band, const PageGeometry& geometry, const RegionPlacement& page,
                          int rowsAbove);
