// plotara-pack-scheme: writes a scheme file in the packed form the scheme manager reads (the
// signature "PLZ" 0x01 and one zlib stream), through the common library's XML document.
//
//     plotara-pack-scheme <source.qms> <target.qsz>
//
// Exit status 0 when the target was written; 1 when the source is no XML document with a
// "scheme" element or the target could not be written (the reason on standard error).
#include <cstdio>
#include <string>

#include "OrbelanCommon/XMLDocument.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: plotara-pack-scheme <source.qms> <target.qsz>\n");
        return 1;
    }
    PLCore::CXMLDocument document(false);
    if (document.Open(argv[1]) != 0 || !document.Doc()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], document.GetOpenError().c_str());
        return 1;
    }
    const PLCore::CXmlNode root = document.Doc()->DocumentElement();
    if (!root || root.Name() != "scheme") {
        std::fprintf(stderr, "%s: no scheme element\n", argv[1]);
        return 1;
    }
    document.SetCompression(true);
    if (document.Save(argv[2]) != 0) {
        std::fprintf(stderr, "%s: cannot be written (error %d)\n", argv[2],
                     document.GetSaveError());
        return 1;
    }
    return 0;
}
