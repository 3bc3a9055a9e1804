// Writes the seed corpus of the animation reader's fuzz target: one small file of each record
// kind from the fixture writer, into the folder given as the argument.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/AnimWriter.h"

using QorTest::AmbBack;
using QorTest::AmbCell;
using QorTest::AmbSound;
using QorTest::AmbTarget;
using QorTest::AnimWriter;

namespace {

void Write(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void Write(const std::string& folder, const std::string& name, const AnimWriter& anim) {
  Write(folder, name, anim.Bytes());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  AmbCell cell;
  cell.Source(0, 0, 16, 16).Dest(-8, -8, 8, 8);
  cell.aimPercent = 50;

  AnimWriter cells(4);
  cells.Image("img/a.bmp").Video("v.avi");
  const int image = cells.Thread(0);
  const int video = cells.Thread(-1);
  cells.CellCopy(image, 0).Cell(image, 1, cell).CellCopy(image, 2).CellKind(image, 3, 9);
  cells.Cell(video, 0, cell).CellCopy(video, 1);
  Write(folder, "cells.amb", cells);

  AnimWriter sounds(5);
  const int track = sounds.SoundTrack("se/a.wav", true);
  sounds.Sound(track, 0, {2, 255, 255, 0, 255})
      .Sound(track, 1, {3, 0, 240, 0, 50})
      .Sound(track, 2, {5, 100, 240, 2, 200})
      .Sound(track, 3, {2, 100, 254, 0, 100});
  sounds.SoundTrack("", false);
  Write(folder, "sounds.amb", sounds);

  AnimWriter tracks(6);
  AmbTarget target;
  target.placePercent = 0;
  target.x = 320;
  target.y = 240;
  target.rotationHalf = 45;
  target.colorOp = 2;
  AmbTarget hiding;
  hiding.hide = 1;
  tracks.TargetKind(0, 3).Target(1, target).TargetKind(2, 3).TargetKind(3, 2).Target(4, hiding);
  for (uint8_t kind = 1; kind <= 5; ++kind) tracks.Back(kind, kind, AmbBack {1, 2, 0x80FF0000u, 1});
  Write(folder, "tracks.amb", tracks);

  Write(folder, "header.amb", AnimWriter(1));

  // Counts that the bytes only seem to back: 255 threads of 15 frames, one image, then zeros.
  // Every zero kind byte asks for a full cell, far more cells than the zeros can hold.
  AnimWriter promise(15);
  promise.Image("a.bmp");
  for (int t = 0; t < 255; ++t) promise.Thread(0);
  std::vector<uint8_t> zeros = promise.Bytes();
  std::fill(zeros.begin() + 15, zeros.end(), uint8_t {0});  // everything after the names
  Write(folder, "zeros.amb", zeros);
  return 0;
}
