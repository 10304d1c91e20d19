// tarnmake: writes Tarn files.
#include <cstdio>
#include <cstring>
#include <string>

#include "authoring/TarnAtomWriter.h"
#include "authoring/TarnWriter.h"

namespace {

TARN::TarnWriter DemoFile() {
    TARN::TarnWriter w;
    w.Begin("ftyp").Fourcc("isom").U32(0).Fourcc("isom").End();
    TARN::WriteProf(w, TARN::ProfContents{});
    w.Begin("moov").End();
    return w;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    bool demo = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--demo") == 0) {
            demo = true;
        } else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            out = argv[++i];
        }
    }
    if (!demo || out.empty()) {
        std::fprintf(stderr, "usage: tarnmake --demo -o OUT.tarn\n");
        return 2;
    }
    if (!DemoFile().WriteFile(out)) {
        std::fprintf(stderr, "tarnmake: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
