// A small PPD model built by hand: papers of the kinds that shape the page differently, a user
// size, media and both resolutions, for tests that must not depend on the shipped data.
#pragma once

#include <cstdint>
#include <string>

#include "dif_fixture.h"
#include "vtx52/cups/ppd_model.h"
#include "vtx52/records.h"

namespace vtx52::testing {

// Defaults as the job settings record has them: paper 102, media 1, 600 dpi, colour,
// halftoning 3, cutting off with flags 3.
inline cups::DevmodeBytes MakeDefaults() {
  cups::DevmodeBytes b{};
  const DevmodeView d(b.data());
  d.set_dmDriverExtra(static_cast<std::uint16_t>(kDevmodePrivateSize));
  d.WriteSignature();
  d.set_dmPaperSize(102);
  d.set_dmPrintQuality(600);
  d.set_dmYResolution(600);
  d.set_planeCount(4);
  d.set_tintSelect(255);
  d.set_halftoneMethod(3);
  d.set_pageEndFlags(3);
  d.set_pageEndValue(1);
  d.set_pageEndInterval(1);
  d.set_pageLevel(15);
  d.set_mediaKey(1);
  d.set_mediaCode(1);
  return b;
}

inline cups::PpdModel MakeFixtureModel() {
  const std::vector<cups::PaperBytes> papers = {
      MakePaper({101, 2, "Label 50 x 30 mm", 500, 300, 15, 15, 27, 27}),
      MakePaper({102, 2, "Label 100 x 150 mm", 1000, 1500, 15, 15, 27, 27}),
      MakePaper({103, 8, "Die-cut 60 x 40 mm", 600, 400, 0, 0, 0, 0, 30, 20, 20}),
      MakePaper({104, 132, "Turned 80 x 50 mm", 800, 500, 10, 20, 30, 40}),
      MakePaper({256, 2, "User size", 800, 1000, 15, 15, 27, 27}),
  };
  const std::vector<cups::MediaBytes> media = {MakeMedia(1, "Plain paper", 1), MakeMedia(0, "", 0),
                                               MakeMedia(2, "Matte film", 2),
                                               MakeMedia(262, "My media: glossy", 3)};
  return cups::BuildPpdModel("Brightlane BLX-7700C", papers, media, {600, 1200}, 999,
                             MakeDefaults());
}

}  // namespace vtx52::testing
