#pragma once

#include <cstddef>

// Whether a block has exactly the form of a saved state of ours, as the
// framework writes it (copyXmlToBinary of our parameter tree): its wrapper with
// a text length that fits the block and only zero padding after the text; the
// framework's XML declaration; the root QUILLON holding at most mostEntries
// PARAM elements, each with an id and a value attribute in that order, of the
// characters an identifier and a number can hold; whitespace only between
// elements and attributes. Nothing else passes: no entities, character
// references, comments, declarations or text.
bool hasSavedStateShape (const void* data, size_t size, int mostEntries);
