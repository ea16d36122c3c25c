// The warnings of `kro check`: what the tutors' reader makes of a file that reads, in the compilers' form
// "NAME:LINE: warning: TEXT", one line per kind and place, repeats counted.
//
// The scanner follows the stream of words the reader's filling pass follows (statements run on past line
// ends; words after an item's numbers are statements of their own) and records only where each statement
// starts, on which line, and what the reader passes over or reads as something else. It never judges
// whether a file reads: that is kroReadOBJ's verdict alone, and these warnings come after it.
//
// Lines count "\n" from 1; a statement that runs on past a line end is reported at the line it starts on.
// Each warning is reported once, at the first place of its kind, with " (N times)" when it repeats.
// Names and keywords are quoted, with '"', '\' and bytes outside printable ASCII written as escapes.
//
// The texts, stable, with their subjects in angle brackets:
//   not text: UTF-16                                          (line 1; nothing else is scanned)
//   not text: NUL bytes                                       (first NUL; counts the NUL bytes)
//   no triangles                                              (line 1)
//   "<kw>" statement passed over by the reader[ (<why>)]      (a keyword no statement begins with)
//   number "<word>" passed over by the reader (it begins no statement)
//   "<kw>" is read as "<usemtl|mtllib|g|f|vt|vn>"
//   numbers after "<v x y z|vn x y z|vt u v>" passed over by the reader[ (<why>)]
//   "<kw>" after the numbers of "<v|vn|vt>" on its line passed over by the reader
//   "<kw>" after the numbers of "<v|vn|vt>" on its line: the reader's two passes read it differently
//   "<kw>" names no material of the library: "<name>"; the group takes "default"
//   "<kw>" names no material: "<name>" (the file names no library); the group takes "default"
//   group "<name>" switches material from "<a>" to "<b>"; the whole group takes "<c>"
//   <n> more groups switch material inside them; each takes its last
//   concave face of <n> corners: the fan folds over it
//   face of <n> corners far from planar: the fan creases it
// Past a bound on distinct subjects, further ones of a kind share one line whose subject is "...";
// past 32 groups that switch material, the rest share the "more groups" line.
// An n-gon is judged by the fan the reader makes of it, in a scale-free test (warnings.cpp, the fan).
#pragma once

#include <stddef.h>

#include <string>

#include "kro/kro.h"

// Appends to *report the warnings for the OBJ text of a model that read (the model as kroReadOBJ
// returned it, possibly already unitized and with normals): one line "NAME:LINE: warning: TEXT\n" per
// kind and place, repeats counted. Returns how many warnings it found (counting repeats).
// Never reads outside [text, text + size); a model that does not belong to the text gives wrong
// warnings, never a fault.
// Needs: name, text or size 0, model, report.
size_t warn_obj(const char* name, const char* text, size_t size, const _KROmodel* model, std::string* report);

// As warn_obj, but only the warnings of what the model lacks of what the text says: statements and
// numbers the reader passes over (vertex colours, lines and points, object names, smoothing groups and
// the rest), materials switched inside a group (the whole group takes its last), a text that is not
// text. Returns how many it found (counting repeats). Of the model it reads only the groups, the
// materials and the triangle count, never a vertex or a triangle: it may run while a writer reads the
// same model, and after operations that change only vertices, normals and triangles. With mapped, the
// text is a private mapping of a file whose pages the scan releases once it is well past them (they
// read again from the file when touched), so that a large file does not stay in memory.
// Needs: name, text or size 0, model, report.
size_t warn_lost(const char* name, const char* text, size_t size, const _KROmodel* model, bool mapped, std::string* report);
