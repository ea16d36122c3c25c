// genmodels: builds the seven sample models of data/ from geometric primitives and writes each one, with
// its material library, through kroWriteOBJ into the folder named on the command line.
//
//     genmodels DIR
//
// Everything here is computed, nothing is random, so every run writes the same bytes; the tests regenerate
// the files and compare them with data/ to keep the two from drifting apart.
//
// shapes.h holds the vector maths and the primitives, recipes.h the models, finish.h the checks and the
// writing.
#include "tools/finish.h"
#include "tools/recipes.h"

#include <stdio.h>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: genmodels DIR\n");
        return 2;
    }
    const struct
    {
        const char* name;
        void (*build)(Builder& model);
    } recipes[] = {{"soccerball", soccerball}, {"fedorix", fedorix}, {"f-16", f16}, {"dolphins", dolphins}, {"flowers", flowers}, {"porsche", porsche}, {"rose+vase", rosevase}};
    for (const auto& recipe : recipes)
    {
        Builder model;
        recipe.build(model);
        finish(model, argv[1], recipe.name);
    }
    return 0;
}
