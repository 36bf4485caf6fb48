#pragma once

// Registers the small images of the layer's tests as embedded resources.
void RegisterTestResources();
