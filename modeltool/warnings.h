// The warnings of `kro check`: what the tutors' reader makes of a file that reads, in the compilers' form
// "NAME:LINE: warning: TEXT", one line per kind and place, repeats counted.
//
// They follow the library's own trace of the reader (kroTraceOBJ): every statement each of its two passes
// meets, with the numbers, corners and names it takes, against what the file says. They never judge
// whether a file reads: that is kroReadOBJ's verdict alone, and these warnings come after it.
//
// Lines count "\n" from 1; a statement that runs on past a line end is reported at the line it starts on.
// Each warning is reported once, at the first place of its kind, with " (N times)" when it repeats.
// Names and keywords are quoted, with '"', '\' and bytes outside printable ASCII written as escapes;
// numbers in the fewest digits that read back to the same float. A material library's warnings name the
// library, in the folder that NAME is in.
//
// The texts, stable, with their subjects in angle brackets:
//   not text: UTF-16                                          (line 1; nothing else is followed)
//   not text: NUL bytes                                       (first NUL; counts them; nothing else is followed)
//   not text: binary bytes                                    (first control character; counts them, NUL
//                                                              bytes included; nothing else is followed)
//   no triangles                                              (line 1)
//   "<kw>" statement passed over by the reader[ (<why>)]      (a keyword no statement begins with)
//   number "<word>" passed over by the reader (it begins no statement)
//   "<kw>" is read as "<usemtl|mtllib|g|f|vt|vn>"
//   numbers after "<v x y z|vn x y z|vt u v>" passed over by the reader[ (<why>)]
//   "<kw>" after the numbers of "<v|vn|vt>" on its line passed over by the reader
//   "<kw>" after the numbers of "<v|vn|vt>" on its line: the reader's two passes read it differently
//   "<v|vn|vt>" gives <n> of its <3|2> numbers on its line: the reader reads "<v|vn|vt> <x> <y> <z>"
//   number "<word>" is malformed: the reader reads <x>[ and <y>...|nothing] of it
//   <vertex|texture coordinate|normal> index <digits> does not fit in 32 bits: the reader takes [<int>, ]<kind> <n>
//   face of <n> corners is read as the triangle "f <a> <b> <c>"
//   "<kw>" takes <n> corners from the lines after it: the reader reads them as its own
//   corner "<text>" has no <texture coordinate|normal|texture coordinate and normal>, unlike its face's
//     first "<text>": the reader takes [texture coordinate <n>][ and][ normal <n>]
//   corner "<word>" is read as "<text>": the rest <of the word is dropped|is read as what follows it>
//   "g" names the group "<names>": the reader reads "<name>", not " <names>"
//   "g" alone names the group "default": the reader reads "<name>", not " default"
//   "mtllib" names <n> libraries: the reader reads "<name>" alone
//   library name "<written>" is read as "<name>"
//   library "<name>" is looked for as "<path>", in the model's folder
//   "mtllib" "<name>" replaces the materials of "<name>" (line <n>): the reader keeps one library
//   "<usemtl|newmtl>" name "<written>" is read as "<name>"[, the material of "newmtl <written>" (<library>:<line>)]
//   material "<name>" is named again: "usemtl" takes the first, line <n>        (in the library)
//   material "<name>" is not kept: the reader's two passes read the library differently (in the library)
//   "<kw>" names no material of the library: "<name>"; the group takes "default"
//   "<kw>" names no material: "<name>" (the file names no library); the group takes "default"
//   group "<name>" switches material from "<a>" to "<b>"; the whole group takes "<c>"
//   <n> more groups switch material inside them; each takes its last
//   concave face of <n> corners: the fan folds over it
//   face of <n> corners far from planar: the fan creases it
//   the full reading refuses the file here: <its reason>      (where no other warning is on that line)
//   the reader's trace of the file ends here: <the reader's message>   (a text that is not the model's)
// Past a bound on distinct subjects, further ones of a kind share one line whose subject is "...";
// past 32 groups that switch material, the rest share the "more groups" line.
// An n-gon is judged by the fan the reader makes of it, in a scale-free test (warnings.cpp, the fan).
#pragma once

#include <stddef.h>

#include <string>

#include "kro/kro.h"

// Appends to *report the warnings for the OBJ text of a model that read (the model as kroReadOBJ
// returned it, possibly already unitized and with normals; its path says where its libraries are, and
// its positions are the faces' for the fan's test): one line "NAME:LINE: warning: TEXT\n" per kind and
// place, repeats counted. Returns how many warnings it found (counting repeats). Reads the text again
// with kroTraceOBJ, and the libraries it names; file, when given, is the file the text was read from,
// which the full reading reads again (a copy in memory of standard input or a FIFO), else the model's
// path is. Never reads outside [text, text + size); a model that does not belong to the text gives wrong
// warnings, never a fault.
// Needs: name, text or size 0, model, report.
size_t warn_obj(const char* name, const char* text, size_t size, const _KROmodel* model, std::string* report, const char* file = nullptr);

// Bytes of a file, as a terminal may show them: a control byte as an escape (\t, \n, \r, \xNN), and
// within quotes a quote and a backslash escaped too, so that the text's end is plain. Bytes from 0x80 up
// pass as they are (names in any script), or as \xNN with ascii.
void escape_bytes(std::string* out, const char* bytes, size_t n, bool quoted, bool ascii);

// Test seam: when set, warn_obj calls it for every statement of the file it follows, with its offset in
// the text and the reader's passes that meet it (KRO_PASS_COUNT, KRO_PASS_FILL), in file order. Null in
// every normal run; set only by tests.
extern void (*warn_statement_seam)(size_t offset, int passes);
