/*
 * Publishes the background image to scripts by name: each property row joins a getter and a setter
 * under one name, while remove and reload are plain methods.
 */
#include "objectmodel/BackgroundImageInterfaces.h"

VYN_DESCRIBE_INTERFACE(IVynBackgroundImage) {
    using B = IVynBackgroundImage;
    b.At(1)
        .Property<&B::get_fileName, &B::put_fileName>(u"fileName")
        .Property<&B::get_hidden, &B::put_hidden>(u"hidden")
        .Property<&B::get_embedded, &B::put_embedded>(u"embedded")
        .Method<&B::remove>(u"remove")
        .Method<&B::reload>(u"reload")
        .Property<&B::get_frame, &B::put_frame>(u"frame")
        .Property<&B::get_Width, &B::put_Width>(u"Width")
        .Property<&B::get_Height, &B::put_Height>(u"Height");
}
