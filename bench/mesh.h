// The large meshes that genmesh writes and the reader benchmark makes for itself on first use: one
// torus, written in the shapes that files of different origins have.
#pragma once

enum _KROmeshkind
{
    KRO_MESH_PLAIN,    // "v" and "vn" with six decimals, two triangles per quad as "f a//a b//b c//c"
    KRO_MESH_EXPORTER, // "v", "vt", "vn"; quads "f a/a/a ..."; 64 groups, each with "usemtl" and "s"
    KRO_MESH_SCAN,     // positions only, "%.8g" numbers, "f a b c"
    KRO_MESH_MESSY,    // CRLF line ends, tabs, exponent-form numbers, negative indices, 3 to 8 corners
    KRO_MESH_SHUFFLED, // every vertex first, then quads and hexagons in random order by negative indices
    KRO_MESH_GROUPS,   // as plain, with a group every 256 faces (thousands) and a comment every 1000 lines
    KRO_MESH_WILD,     // all of those at once: CRLF, tabs, exponents, random negative n-gons, groups, comments
    KRO_MESH_KINDS
};

// The kind's short name ("plain", "exporter", "scan", "messy", "shuffled", "groups", "wild"), as genmesh
// and the benchmark name it.
const char* genmesh_name(int kind);

// The kind whose short name is name, or -1.
int genmesh_kind(const char* name);

// Writes the kind's mesh of about `megabytes` MB to path (and, for the exporter kind, its material
// library mesh.mtl beside it); false when a file cannot be written.
bool genmesh(const char* path, int kind, double megabytes);
