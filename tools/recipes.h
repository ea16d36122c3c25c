// The seven sample models. Each recipe fills a fresh builder with its palette, groups and closed pieces,
// posed for the programs' default view; finish() then checks and writes it.
#pragma once

#include "tools/shapes.h"

void soccerball(Builder& model);
void fedorix(Builder& model);
void f16(Builder& model);
void dolphins(Builder& model);
void flowers(Builder& model);
void porsche(Builder& model);
void rosevase(Builder& model);
